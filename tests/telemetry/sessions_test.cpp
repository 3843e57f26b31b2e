/*
 * Drives the session tracker, the telemetry directory and save storage together through posted
 * session events, then checks open counts, directory groups, stored files and values read back.
 * The tests post an event, call Pump to dispatch it and only then look at the result, while
 * context events reach the spy without a Pump. Every fixture test runs on an engine built over its
 * own temporary folder, and the folder outlives the engine, so a second engine can read what the
 * first one stored. Two tests run a second thread against the tracker to check look-ups and saves
 * while values come and go. The blob parser test needs no engine.
 */
#include "tests/telemetry/telemetry_fixture.h"

#include "core/string/paths.h"
#include "core/user/user_profile_registry.h"
#include "game/payload/ui_payloads.h"
#include "storage/save_storage.h"
#include "telemetry/sessions/session_context.h"
#include "tests/storage2/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

class CKnownUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Users 42 and 7 share one entry, so a test can tell a known user from an unknown one but not
    // these two from each other. Any other id, such as 0xFFFFFFFF, gives null.
    const SUserProfileEntry* FindById(u32 id) const override { return id == 42 || id == 7 ? &m_entry : nullptr; }

private:
    SUserProfileEntry m_entry;
};

// Every session event seen, by an immediate listener.
struct SEventSpy {
    std::vector<std::pair<std::string, CEventDataSession>> seen;
    void Set(u32, u32, u32, uptr v) { Keep("set", v); }
    void Data(u32, u32, u32, uptr v) { Keep("data", v); }
    void Context(u32, u32, u32, uptr v) { Keep("context", v); }
    void Keep(const char* what, uptr v) {
        // The event value is the address of the event data. The data is copied here, so the tests
        // can read it after the event has been delivered.
        seen.emplace_back(what, *reinterpret_cast<const CEventDataSession*>(v));
    }
};

// One engine run: registry, directory, save storage and the tracker.
struct SEngine {
    std::unique_ptr<ServiceRegistry> registry = std::make_unique<ServiceRegistry>();
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    CSaveStorage* storage = nullptr;
    std::unique_ptr<TelemetrySessionTracker> tracker = std::make_unique<TelemetrySessionTracker>();
    // The storage has to exist before the tracker's Init, which takes it as its argument.
    SEngine() {
        TelemetryStart::CreateDirectory(*registry, config, listener);
        storage = CSaveStorage::Create(nullptr);
        tracker->Init(storage);
    }
    // Takes things down against the order of construction: the tracker is shut down and destroyed
    // while the storage it was given still exists. Left to the member destructors, it would go
    // only after CSaveStorage::Destroy.
    ~SEngine() {
        tracker->Shutdown();
        tracker.reset();
        CSaveStorage::Destroy();
        // Members are destroyed in reverse order, so the listener would go before config. Removing
        // it here keeps config from holding a pointer to a destroyed listener.
        config.RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
    }
    TelemetryDirectory* Directory() { return TelemetryDirectory::Find(); }
};

class SessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the tests of the process and is not shut down in
        // TearDown, so only the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The documents path, the known users and the primary user are set before the engine is
        // built, so its constructor already runs with them. Primary user 7 is the owner the tests
        // expect when a session is opened without naming a user.
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        UserProfileRegistry::Set(&users);
        TelemetrySession::SetPrimaryUser(7);
        engine = std::make_unique<SEngine>();
        EventManager& e = EventManager::Instance();
        e.Subscribe(TelemetryNames::kEventSessionSet, EventDelegate(&spy, &SEventSpy::Set));
        e.Subscribe(TelemetryNames::kEventSessionDataSet, EventDelegate(&spy, &SEventSpy::Data));
        e.Subscribe(TelemetryNames::kEventSessionContextSet, EventDelegate(&spy, &SEventSpy::Context));
    }
    void TearDown() override {
        EventManager& e = EventManager::Instance();
        // The event manager outlives the fixture, so a listener left behind would point at a
        // destroyed spy. Each delegate is built again from the same object and method to name the
        // subscription it removes.
        e.Unsubscribe(TelemetryNames::kEventSessionSet, EventDelegate(&spy, &SEventSpy::Set));
        e.Unsubscribe(TelemetryNames::kEventSessionDataSet, EventDelegate(&spy, &SEventSpy::Data));
        e.Unsubscribe(TelemetryNames::kEventSessionContextSet, EventDelegate(&spy, &SEventSpy::Context));
        // The engine goes while the user registry and the documents path are still set, since its
        // shutdown may run code that uses them.
        engine.reset();
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
        TelemetrySession::SetPrimaryUser(0);
    }
    static void Pump() { EventManager::Instance().Dispatch(); }
    TelemetryDirectory* directory() { return engine->Directory(); }
    // Counts by having the directory call Add once for each provider of the group. A group that
    // does not exist gives no calls and so 0.
    u32 GroupSize(const char* group) {
        struct SCount {
            u32 n = 0;
            void Add(u32, TelemetryProvider*) { ++n; }
        } c;
        directory()->ForEachProviderInGroup(Telemetry::HashName(group), TelemetryDirectory::GroupDelegate(&c, &SCount::Add));
        return c.n;
    }
    size_t SessionFiles() {
        size_t n = 0;
        // rfind with position 0 can only match at the start of the name, which makes it a prefix
        // test: "session_x" counts, "my_session_x" does not.
        for (auto& f : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (f.path().filename().string().rfind("session_", 0) == 0) ++n;
        return n;
    }

    // Declared before the engine, so the folder is removed after the engine is gone even if
    // TearDown did not reset it.
    TempDir dir;
    CKnownUsers users;
    SEventSpy spy;
    std::unique_ptr<SEngine> engine;
};

TEST_F(SessionsTest, OpeningRegistersTheFourMetaDataValues) {
    // Action 0 opens a session and action 1 closes it. With an empty instance and no user id the
    // session's id is just its type, which is also the name of its directory group.
    TelemetrySession::Post(0, CFixedString<32>("SESSION_GAME"), CFixedString<32>(""));
    Pump();
    EXPECT_EQ(engine->tracker->GetOpenCount(), 1u);
    EXPECT_EQ(GroupSize("SESSION_GAME"), 4u);
    bool found = false;
    EXPECT_EQ(directory()->GetValueUInt32("Meta Data Session UserID", "SESSION_GAME", found), 7u);
    EXPECT_STREQ(directory()->GetValueText("Meta Data Session Type", "SESSION_GAME", found), "SESSION_GAME");
    EXPECT_STREQ(directory()->GetValueText("Meta Data Session Instance", "SESSION_GAME", found), "");
    EXPECT_TRUE(directory()->GetValueBool("CanLoad", "SESSION_GAME", found));
    // Opening a session that is already open is ignored: the group keeps its four values and the
    // count stays at 1.
    TelemetrySession::Post(0, CFixedString<32>("SESSION_GAME"), CFixedString<32>(""));
    Pump();
    EXPECT_EQ(GroupSize("SESSION_GAME"), 4u);
    EXPECT_EQ(engine->tracker->GetOpenCount(), 1u);
    TelemetrySession::Post(1, CFixedString<32>("SESSION_GAME"), CFixedString<32>(""));
    Pump();
    EXPECT_EQ(engine->tracker->GetOpenCount(), 0u);
    EXPECT_EQ(directory()->GetGroupCount(), 0u);
    // Closing a closed session and an unknown action change nothing.
    TelemetrySession::Post(1, CFixedString<32>("SESSION_GAME"), CFixedString<32>(""));
    TelemetrySession::Post(5, CFixedString<32>("SESSION_GAME"), CFixedString<32>(""));
    Pump();
    EXPECT_EQ(engine->tracker->GetOpenCount(), 0u);
}

TEST_F(SessionsTest, IdTextsOfSessionsAndContexts) {
    // The last argument decides whether the user id is appended to the session's id: true gives
    // "SESSION_TRACK_STATS42", false leaves "SESSION_OTHER". The third post names a user the
    // registry does not know and opens nothing, so the count is 2.
    TelemetrySession::PostForUser(0, 42, CFixedString<32>("SESSION_TRACK_STATS"), CFixedString<32>(""), true);
    TelemetrySession::PostForUser(0, 42, CFixedString<32>("SESSION_OTHER"), CFixedString<32>(""), false);
    TelemetrySession::PostForUser(0, 0xFFFFFFFFu, CFixedString<32>("SESSION_NOBODY"), CFixedString<32>(""), true);
    Pump();
    EXPECT_TRUE(engine->tracker->IsOpen("SESSION_TRACK_STATS42"));
    EXPECT_TRUE(engine->tracker->IsOpen("SESSION_OTHER"));
    EXPECT_EQ(engine->tracker->GetOpenCount(), 2u);

    struct Case {
        bool withId;
        u32 user;
        const char* type;
        const char* instance;
        const char* id;
    } cases[] = {
        {true, 7, "A", "B", "AB7"},
        {false, 0, "A", "B", "AB"},
        {true, 4294967295u, "T", "", "T4294967295"},
        {false, 0, "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", "I",
         "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTI"},  // names cut to 31
    };
    for (const Case& c : cases) {
        spy.seen.clear();
        TelemetrySessionContext* ctx = nullptr;
        if (c.withId)
            TelemetrySessionContext::CreateWithId(ctx, c.user, CFixedString<64>(c.type), CFixedString<64>(c.instance));
        else
            TelemetrySessionContext::Create(ctx, CFixedString<64>(c.type), CFixedString<64>(c.instance));
        ASSERT_NE(ctx, nullptr);
        EXPECT_STREQ(TelemetrySessionContext::GetId(ctx), c.id);
        EXPECT_EQ(TelemetrySessionContext::GetOwner(ctx), c.withId ? c.user : 7u);
        // Checked without a Pump, so the context event must be raised during the create call. Its
        // m_iSessionID is 0 on creation and 1 on release, matching the open and close actions.
        ASSERT_EQ(spy.seen.size(), 1u);
        EXPECT_EQ(spy.seen[0].first, "context");
        EXPECT_EQ(spy.seen[0].second.m_iSessionID, 0);
        EXPECT_STREQ(spy.seen[0].second.m_tText.Get().c_str(), c.id);
        TelemetrySessionContext::Release(ctx);
        EXPECT_EQ(ctx, nullptr);
        ASSERT_EQ(spy.seen.size(), 2u);
        EXPECT_EQ(spy.seen[1].second.m_iSessionID, 1);
    }
    spy.seen.clear();
    TelemetrySessionContext* none = nullptr;
    // Releasing a null context is allowed and raises no event.
    TelemetrySessionContext::Release(none);
    EXPECT_TRUE(spy.seen.empty());
    Pump();
}

TEST_F(SessionsTest, AtMostOneHundredTwentyEightOpenSessions) {
    for (u32 i = 0; i < 129; ++i) {
        // Ids run from "S0" to "S128", and each is dispatched before the next is posted. The first
        // 128 open; the last is refused and leaves no group behind.
        TelemetrySession::Post(0, CFixedString<32>("S"), CFixedString<32>(std::to_string(i).c_str()));
        Pump();
    }
    EXPECT_EQ(engine->tracker->GetOpenCount(), 128u);
    EXPECT_FALSE(engine->tracker->IsOpen("S128"));
    EXPECT_EQ(GroupSize("S128"), 0u);
    EXPECT_EQ(directory()->GetGroupCount(), 128u);
    // Shutdown also closes the sessions still open and removes their groups. The engine's
    // destructor calls it again, so a second call has to be harmless.
    engine->tracker->Shutdown();
    EXPECT_EQ(directory()->GetGroupCount(), 0u);
}

TEST_F(SessionsTest, DataOfASessionNeverOpenedReachesNoStorage) {
    // For data events, action 1 stores the session's values and action 0 loads them. Here the
    // session was not opened first, so no file is written, and the direct store call below returns
    // false.
    TelemetrySession::PostDataForUser(1, 42, CFixedString<32>("SESSION_PROGRESS"), CFixedString<32>(""), true);
    Pump();
    EXPECT_EQ(SessionFiles(), 0u);
    EXPECT_EQ(engine->storage->StoreSessionData(42, "SESSION_PROGRESS", ""), false);
}

// A session's values survive a restart of the engine through save storage.
TEST_F(SessionsTest, SessionDataIsStoredAndRestoredAcrossARestart) {
    const CFixedString<32> type("SESSION_PROGRESS"), instance("career");
    {
        // The values live in this inner block so that they are gone before the first engine and
        // its directory are taken down.
        TelemetryValue<u32> plays;
        TelemetryString<32> last;
        TelemetryIntList marks;
        TelemetryCleverEnum difficulty(STelemetryEnumTable{});
        TelemetrySession::PostForUser(0, 42, type, instance, true);
        Pump();
        // The group is the session's id, type + instance + user, and must match exactly for the
        // values to belong to the session.
        const char* group = "SESSION_PROGRESScareer42";
        plays.Publish("TELEMETRY_PLAYS", group, 3);
        last.Publish("TELEMETRY_LAST_SONG", group, CFixedString<32>("Song of Nine"));
        marks.Register("TELEMETRY_MARKS", group);
        const i32 m[3] = {-5, 0, 70000};
        // The size is in bytes: three i32 values make 12 bytes, read back later as a count of 3.
        marks.SetElements(m, sizeof m);
        difficulty.Publish("TELEMETRY_DIFFICULTY", group, 4);
        // Another user's session of the same type is a different session.
        TelemetrySession::PostForUser(0, 7, type, instance, true);
        Pump();
        TelemetrySession::PostDataForUser(1, 42, type, instance, true);
        Pump();
        // Two sessions are open but only user 42's data was stored, hence one file.
        EXPECT_EQ(SessionFiles(), 1u);
        TelemetrySession::PostForUser(1, 42, type, instance, true);
        Pump();
    }
    // Reset first: assigning straight away would build the second engine while the first still
    // held the shared storage and directory.
    engine.reset();
    engine = std::make_unique<SEngine>();
    TelemetryValue<u32> plays;
    TelemetryString<32> last;
    TelemetryIntList marks;
    TelemetryCleverEnum difficulty(STelemetryEnumTable{});
    TelemetrySession::PostForUser(0, 42, type, instance, true);
    Pump();
    const char* group = "SESSION_PROGRESScareer42";
    // Published with empty values, so whatever is read back below can only have come from storage.
    // The values must be in the group before the load is posted, because the load fills the values
    // it finds there.
    plays.Publish("TELEMETRY_PLAYS", group, 0);
    last.Publish("TELEMETRY_LAST_SONG", group, CFixedString<32>(""));
    marks.Register("TELEMETRY_MARKS", group);
    difficulty.Publish("TELEMETRY_DIFFICULTY", group, 0);
    TelemetrySession::PostDataForUser(0, 42, type, instance, true);
    Pump();
    EXPECT_EQ(plays.Get(), 3u);
    EXPECT_STREQ(last.Get().c_str(), "Song of Nine");
    EXPECT_EQ(difficulty.Get(), 4);
    u32 element = 0;
    ASSERT_EQ(marks.GetCount(element), 3u);
    EXPECT_EQ(*static_cast<const i32*>(marks.GetAt(0)), -5);
    EXPECT_EQ(*static_cast<const i32*>(marks.GetAt(2)), 70000);
    // The session's meta-data values were not overwritten.
    bool found = false;
    EXPECT_EQ(directory()->GetValueUInt32("Meta Data Session UserID", group, found), 42u);
}

// Save storage looks sessions up on its own thread while another registers
// a session's values: a value met in a group by a look-up already carries
// that group's name.
TEST_F(SessionsTest, AValueMetInItsGroupByALookUpOnAnotherThreadCarriesItsGroup) {
    const char* group = "SESSION_PROGRESScareer7";
    std::atomic<bool> done{false};
    std::atomic<u32> found{0};
    std::thread storage([&] {
        while (!done.load()) {
            if (engine->tracker->FindSession(7, "SESSION_PROGRESS", "career")) found.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Runs at least 200 rounds and goes on until the other thread has found the session 20 times,
    // so a thread that starts late still overlaps with the registering.
    for (u32 i = 0; i < 200 || found.load() < 20; ++i) {
        // These live for one round only. They are destroyed in reverse order, so the type, which
        // the look-up goes by, leaves first, just as it was published last.
        TelemetryValue<u32> user;
        TelemetryString<32> instance, type;
        user.Publish(TelemetryNames::kSessionUserId, group, 7);
        instance.Publish(TelemetryNames::kSessionInstance, group, CFixedString<32>("career"));
        // The type value last: the look-up finds the session by it.
        type.Publish(TelemetryNames::kSessionType, group, CFixedString<32>("SESSION_PROGRESS"));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done.store(true);
    storage.join();
    EXPECT_EQ(engine->tracker->FindSession(7, "SESSION_PROGRESS", "career"), nullptr);
}

// Lists of the session go while save storage's thread saves the session:
// each leaves the directory before anything of it is taken down.
TEST_F(SessionsTest, ListsGoingWhileAnotherThreadSavesTheirSessionLeaveFirst) {
    const char* group = "SESSION_PROGRESScareer7";
    // The three values that identify the session outlive the thread, so it can be found
    // throughout; only the lists below come and go.
    TelemetryValue<u32> user;
    TelemetryString<32> instance, type;
    user.Publish(TelemetryNames::kSessionUserId, group, 7);
    instance.Publish(TelemetryNames::kSessionInstance, group, CFixedString<32>("career"));
    type.Publish(TelemetryNames::kSessionType, group, CFixedString<32>("SESSION_PROGRESS"));
    std::atomic<bool> done{false};
    std::atomic<u32> saved{0};
    std::thread storage([&] {
        while (!done.load()) {
            if (ISessionData* session = engine->tracker->FindSession(7, "SESSION_PROGRESS", "career")) {
                std::string data;
                session->SaveValues(data);
                std::vector<TelemetrySessionData::SEntry> entries;
                // Whatever it caught, the session's blob is well formed.
                if (TelemetrySessionData::Parse(reinterpret_cast<const u8*>(data.data()), data.size(), entries))
                    saved.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    for (u32 i = 0; i < 200 || saved.load() < 20; ++i) {
        // Both lists are destroyed at the end of each round, possibly while the other thread is
        // inside SaveValues.
        TelemetryIntList marks;
        marks.Register("TELEMETRY_MARKS", group);
        const i32 m[3] = {1, 2, 3};
        marks.SetElements(m, sizeof m);
        TelemetryFloatList speeds;
        speeds.Register("TELEMETRY_SPEEDS", group);
        speeds.SetAt(1, 0.5f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done.store(true);
    storage.join();
    // Only the three values published by hand remain. No session was opened through the tracker,
    // so there is no "CanLoad" to make it four.
    EXPECT_EQ(GroupSize(group), 3u);
}

TEST(SessionData, ParserRefusesMalformedBlobs) {
    // The explicit length 4 keeps the zero bytes, which would otherwise end the string after its
    // first character.
    std::vector<TelemetrySessionData::SEntry> in = {{1, 3, std::string("\x03\x00\x00\x00", 4)}, {2, 7, "abc"}};
    std::string blob;
    TelemetrySessionData::Write(in, blob);
    // An entry is a 4-byte id, a 1-byte type and a 4-byte length, low byte first, followed by its
    // bytes. The entries take 13 and 12 bytes, 25 in all.
    ASSERT_EQ(blob.size(), 9u + 4u + 9u + 3u);
    EXPECT_EQ(blob.substr(0, 9), std::string("\x01\x00\x00\x00\x03\x04\x00\x00\x00", 9));
    std::vector<TelemetrySessionData::SEntry> out;
    ASSERT_TRUE(TelemetrySessionData::Parse(reinterpret_cast<const u8*>(blob.data()), blob.size(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].m_bytes, "abc");
    struct Case {
        size_t cut;
        bool ok;
    } cases[] = {{0, true}, {5, false}, {13, true}, {20, false}, {24, false}};
    for (const Case& c : cases) {
        // Starts with one stale entry, so an empty list after a refusal shows that Parse cleared
        // it.
        out.assign(1, {});
        EXPECT_EQ(TelemetrySessionData::Parse(reinterpret_cast<const u8*>(blob.data()), c.cut, out), c.ok) << c.cut;
        if (!c.ok) {
            EXPECT_TRUE(out.empty());
        }
    }
    // A header that claims 0xFFFFFFFF bytes with none following. Adding the 9 header bytes to that
    // length in 32 bits would wrap to 8 and seem to fit.
    std::string huge = blob.substr(0, 5) + std::string("\xff\xff\xff\xff", 4);
    EXPECT_FALSE(TelemetrySessionData::Parse(reinterpret_cast<const u8*>(huge.data()), huge.size(), out));
}

}  // namespace
