// The telemetry builder host over the real directory and event-log
// dispatcher: its event queue before and after the online service is ready,
// the order in which it drives its builders, and the award, song-purchase
// and cache builders it makes.
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/telemetry_events.h"
#include "game/services/game_data.h"
#include "game/services/stream_cache_policy.h"
#include "game/types/rules_unit.h"
#include "telemetry/builders/award_telemetry_builder.h"
#include "telemetry/builders/cache_telemetry_builder.h"
#include "telemetry/builders/song_purchase_telemetry_builder.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <json/value.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr u32 kUser = 7;

// What the recording builders did, in order, as "<slot> <call>".
std::vector<std::string>* g_pJournal = nullptr;

// A builder that journals its calls, keeps the bound rule of every builder
// and queues what the test gives it.
class CRecordingBuilder final : public TelemetryBuilder {
public:
    CRecordingBuilder(const STelemetryBuilderContext& c, u32 slot) : TelemetryBuilder(c), m_uSlot(slot) {}
    ~CRecordingBuilder() override { Note("destroyed"); }
    void Reset() override { Note("reset"); }
    void Update(f32 dt) override { Note("update " + std::to_string(dt)); }
    void Begin() override {
        if (m_bBound) return;
        m_bBound = true;
        Note("begin");
    }
    void End() override {
        if (!m_bBound) return;
        m_bBound = false;
        Note("end");
    }

private:
    void Note(const std::string& what) {
        if (g_pJournal) g_pJournal->push_back(std::to_string(m_uSlot) + " " + what);
    }
    u32 m_uSlot;
};

template <u32 Slot>
TelemetryBuilder* MakeRecorder(const STelemetryBuilderContext& c) {
    return new CRecordingBuilder(c, Slot);
}

// A host over a table of the test's own.
class CTableHost final : public TelemetryBuilderHost {
public:
    CTableHost(const SBuilderRow* rows, u32 count, CGame* game = nullptr) : TelemetryBuilderHost(game, rows, count) {}
};

// An award record as a loaded definition holds it.
class CTestAward final : public AwardEvaluator {
public:
    explicit CTestAward(i32 achievement) { data.m_eAchievementId = EAchievementId(achievement); }
    const CAwardData* GetAward() const override { return &data; }
    CAwardData data;
};

// Every session event of the calling thread's posts, as "<type> <action>".
struct SSessionSpy {
    std::vector<std::string> seen;
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataSession>(kind, value))
            seen.push_back(std::string(e->m_tSessionName.Get().c_str()) + " " + std::to_string(e->m_iSessionID));
    }
    size_t Count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& s : seen) n += s == entry;
        return n;
    }
};

std::string Routes() {
    const auto element = [](const char* name) {
        return std::string("<Element Name=\"") + name + "\"><Destination DispatcherName=\"EventLog\"/></Element>";
    };
    return "<Telemetry><Session Name=\"SESSION_GAME\">" + element("TELEMETRY_ACHIEVEMENT_UNLOCKED") +
           element("TELEMETRY_SONG_UNLOCKED") + "</Session><Session Name=\"S\">" + element("E") +
           "</Session></Telemetry>";
}

class BuilderHostTest : public TelemetryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TelemetryTest::SetUp());
        g_pJournal = &journal;
        TelemetrySession::SetPrimaryUser(kUser);
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry->RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        ASSERT_NO_FATAL_FAILURE(Apply(Routes()));
        EventManager::Instance().SubscribeEx(TelemetryNames::kEventSessionSet,
                                             EventDelegate(&sessions, &SSessionSpy::On), 0);
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet,
                                             EventDelegate(&sessions, &SSessionSpy::On));
        // Whatever a test left queued for this thread goes before its objects.
        EventManager::Instance().Dispatch();
        g_pJournal = nullptr;
        TelemetryTest::TearDown();
    }
    static void Ready() {
        EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    static void PostPayload(const char* name, IObject& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, kEventArgPayload2));
        EventManager::Instance().Dispatch();
    }
    // Hands each of the event-log sink's records to the function, then
    // acknowledges them (which destroys them); returns how many there were.
    template <class F>
    size_t Collect(F each) {
        PodArray<IObject*> out;
        directory->Collect(Telemetry::kSinkEventLog, out);
        for (u32 i = 0; i < out.Count(); ++i) each(out[i]);
        directory->Acknowledge(Telemetry::kSinkEventLog);
        return out.Count();
    }
    size_t Collect() {
        return Collect([](IObject*) {});
    }
    std::vector<int> CollectIds() {
        std::vector<int> ids;
        Collect([&](IObject* o) { ids.push_back(static_cast<CCountedPayload*>(o)->m_iId); });
        return ids;
    }

    std::vector<std::string> journal;
    SSessionSpy sessions;
    CEventLogDispatcher* log = nullptr;
};

using Row = TelemetryBuilderHost::SBuilderRow;

const Row kOneRecorder[] = {{0, &MakeRecorder<0>}};

TEST_F(BuilderHostTest, TenEventsWaitForTheOnlineServiceAndTheEleventhIsDestroyed) {
    CTableHost host(kOneRecorder, 1);
    TelemetryBuilder* builder = host.GetBuilder(0);
    ASSERT_NE(builder, nullptr);
    int deaths = 0;
    for (int i = 0; i < 11; ++i) builder->QueueEvent(new CCountedPayload(&deaths, i), "E", "S");
    EXPECT_EQ(host.GetQueuedCount(), 10u);
    EXPECT_EQ(deaths, 1) << "the eleventh object";
    host.Update(0.016f);
    EXPECT_EQ(directory->GetQueueCount(), 0u) << "not ready yet";
    EXPECT_EQ(host.GetQueuedCount(), 10u);

    Ready();
    EXPECT_TRUE(host.IsReady());
    host.Update(0.016f);
    EXPECT_EQ(host.GetQueuedCount(), 0u);
    EXPECT_EQ(CollectIds(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(deaths, 11) << "acknowledged by the sink";

    // From now on an event passes within one frame, and the ring wraps.
    for (int i = 20; i < 35; ++i) {
        builder->QueueEvent(new CCountedPayload(&deaths, i), "E", "S");
        host.Update(0.016f);
        ASSERT_EQ(CollectIds(), std::vector<int>{i});
    }
}

TEST_F(BuilderHostTest, AnEventNoSinkWantsIsDestroyedAtTheDrain) {
    CTableHost host(kOneRecorder, 1);
    Ready();
    int deaths = 0;
    host.GetBuilder(0)->QueueEvent(new CCountedPayload(&deaths, 1), "UNROUTED", "S");
    EXPECT_EQ(deaths, 0);
    host.Update(0.016f);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
}

TEST_F(BuilderHostTest, NamesAreCutToThirtyOneCharactersWhenQueued) {
    const char* longName = "TELEMETRY_ACHIEVEMENT_UNLOCKED_AND_MORE";
    const std::string cut = std::string(longName).substr(0, 31);
    ASSERT_NO_FATAL_FAILURE(Apply("<Telemetry><Session Name=\"S\"><Element Name=\"" + cut +
                                  "\"><Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>"));
    CTableHost host(kOneRecorder, 1);
    Ready();
    int deaths = 0;
    host.GetBuilder(0)->QueueEvent(new CCountedPayload(&deaths, 5), longName, "S");
    host.Update(0.016f);
    EXPECT_EQ(CollectIds(), std::vector<int>{5}) << "found under the cut name";
}

TEST_F(BuilderHostTest, UpdateBeforeReadyRunsEveryBuilderAndLeavesTheQueue) {
    const Row rows[] = {{0, &MakeRecorder<0>}, {3, &MakeRecorder<3>}, {8, &MakeRecorder<8>}};
    CTableHost host(rows, 3);
    int deaths = 0;
    for (int i = 0; i < 3; ++i) host.GetBuilder(3)->QueueEvent(new CCountedPayload(&deaths, i), "E", "S");
    journal.clear();
    host.Update(0.5f);
    EXPECT_EQ(journal, (std::vector<std::string>{"0 update 0.500000", "3 update 0.500000", "8 update 0.500000"}));
    EXPECT_EQ(host.GetQueuedCount(), 3u);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
}

TEST_F(BuilderHostTest, EndAllDestroysTheQueuedEventsAndNoneIsPostedLater) {
    CTableHost host(kOneRecorder, 1);
    int deaths = 0;
    for (int i = 0; i < 4; ++i) host.GetBuilder(0)->QueueEvent(new CCountedPayload(&deaths, i), "E", "S");
    host.EndAll();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(host.GetQueuedCount(), 0u);
    Ready();
    host.Update(0.016f);
    EXPECT_EQ(Collect(), 0u);
    // The ready flag outlives the end: an event after it passes at once.
    host.GetBuilder(0)->QueueEvent(new CCountedPayload(&deaths, 9), "E", "S");
    host.Update(0.016f);
    EXPECT_EQ(CollectIds(), std::vector<int>{9});
}

TEST_F(BuilderHostTest, BuildersRunInSlotOrderAndEndInReverse) {
    // Made in the table's order, driven in the slots' order.
    const Row rows[] = {{8, &MakeRecorder<8>}, {2, &MakeRecorder<2>}, {5, &MakeRecorder<5>}, {0, &MakeRecorder<0>}};
    {
        CTableHost host(rows, 4);
        journal.clear();
        host.BeginAll();
        EXPECT_EQ(journal, (std::vector<std::string>{"0 begin", "2 begin", "5 begin", "8 begin"}));
        journal.clear();
        host.EndAll();
        EXPECT_EQ(journal, (std::vector<std::string>{"8 end", "5 end", "2 end", "0 end"}));
        host.BeginAll();
        journal.clear();
    }
    // The host's end closes the sessions, then destroys the builders from slot 8 down.
    EXPECT_EQ(journal, (std::vector<std::string>{"8 end", "5 end", "2 end", "0 end", "8 destroyed", "5 destroyed",
                                                 "2 destroyed", "0 destroyed"}));
}

TEST_F(BuilderHostTest, ABuilderWithoutAFreeSlotIsDestroyedAtOnce) {
    const Row rows[] = {{4, &MakeRecorder<4>}, {4, &MakeRecorder<40>}, {9, &MakeRecorder<9>}, {1, nullptr}};
    CTableHost host(rows, 4);
    EXPECT_EQ(journal, (std::vector<std::string>{"40 destroyed", "9 destroyed"}));
    for (u32 slot = 0; slot < TelemetryBuilderHost::kSlotCount; ++slot)
        EXPECT_EQ(host.GetBuilder(slot) != nullptr, slot == 4) << slot;
}

TEST_F(BuilderHostTest, TheGamesTableHoldsTheAwardSongPurchaseAndCacheBuilders) {
    TelemetryBuilderHost host;
    EXPECT_NE(dynamic_cast<AwardTelemetryBuilder*>(host.GetBuilder(6)), nullptr);
    EXPECT_NE(dynamic_cast<SongPurchaseTelemetryBuilder*>(host.GetBuilder(7)), nullptr);
    EXPECT_NE(dynamic_cast<CacheTelemetryBuilder*>(host.GetBuilder(8)), nullptr);
    EXPECT_EQ(host.GetBuilder(9), nullptr);
}

TEST_F(BuilderHostTest, BeginAllTwiceOpensEachSessionOnceAndEndAllWithoutBeginClosesNothing) {
    TelemetryBuilderHost host;
    int deaths = 0;
    host.GetBuilder(6)->QueueEvent(new CCountedPayload(&deaths), "E", "S");
    host.EndAll();
    EXPECT_TRUE(sessions.seen.empty()) << "nothing was open";
    EXPECT_EQ(deaths, 1) << "but the queue is emptied";

    host.BeginAll();
    host.BeginAll();
    EXPECT_EQ(sessions.Count("SESSION_CACHE 0"), 1u);
    EXPECT_TRUE(host.GetBuilder(8)->IsBound());
    EXPECT_FALSE(host.GetBuilder(6)->IsBound()) << "the award builder is never bound";
    EXPECT_FALSE(host.GetBuilder(7)->IsBound());
    host.EndAll();
    host.EndAll();
    EXPECT_EQ(sessions.Count("SESSION_CACHE 1"), 1u);
    EXPECT_FALSE(host.GetBuilder(8)->IsBound());
    // A later load opens a new session on the same builder.
    host.BeginAll();
    EXPECT_EQ(sessions.Count("SESSION_CACHE 0"), 2u);
}

TEST_F(BuilderHostTest, AwardsOfAchievementsReachTheSinkAfterTheOnlineServiceIsReady) {
    TelemetryBuilderHost host;
    struct Case {
        i32 achievement;
        bool reported;
    } cases[] = {{0, true}, {49, true}, {50, false}, {-1, false}, {23, true}};
    for (const Case& c : cases) {
        CTestAward award(c.achievement);
        CEventDataAwardCompleted payload;
        payload.m_pEvaluator = &award;
        PostPayload(AwardTelemetryBuilder::kEvent, payload);
    }
    // A payload of another class under the same name is ignored.
    CEventDataSongUnlocked other;
    PostPayload(AwardTelemetryBuilder::kEvent, other);
    EXPECT_EQ(host.GetQueuedCount(), 3u) << "reported with no save game loaded";
    host.Update(0.016f);
    EXPECT_EQ(Collect(), 0u);

    Ready();
    host.Update(0.016f);
    std::vector<u32> ids;
    Collect([&](IObject* o) {
        EXPECT_EQ(o->GetTypeInfo(), &CTelemetryEvent_Achievement_Unlocked::s_TypeInfo);
        ids.push_back(static_cast<CTelemetryEvent_Achievement_Unlocked*>(o)->m_uAchievement);
    });
    EXPECT_EQ(ids, (std::vector<u32>{0, 49, 23}));
}

TEST_F(BuilderHostTest, ASongPurchaseYieldsOneEventWithThePayloadsNumbers) {
    TelemetryBuilderHost host;
    Ready();
    CEventDataSongUnlocked bought;
    bought.m_iSongID = 1234;
    bought.m_uKind = 1;
    PostPayload(SongPurchaseTelemetryBuilder::kEvent, bought);
    // Another class under the same name is ignored.
    CTestAward award(3);
    CEventDataAwardCompleted other;
    other.m_pEvaluator = &award;
    PostPayload(SongPurchaseTelemetryBuilder::kEvent, other);
    host.Update(0.016f);
    std::vector<std::pair<u32, i32>> posted;
    Collect([&](IObject* o) {
        ASSERT_EQ(o->GetTypeInfo(), &CTelemetryEvent_Song_Unlocked::s_TypeInfo);
        const auto* e = static_cast<const CTelemetryEvent_Song_Unlocked*>(o);
        posted.emplace_back(e->m_uSongId, e->m_eAcquireType);
    });
    EXPECT_EQ(posted, (std::vector<std::pair<u32, i32>>{{1234u, 1}}));
}

TEST_F(BuilderHostTest, TheBuildersStopListeningWithTheHost) {
    {
        TelemetryBuilderHost host;
    }
    TelemetryBuilderHost later;
    Ready();
    CTestAward award(5);
    CEventDataAwardCompleted payload;
    payload.m_pEvaluator = &award;
    PostPayload(AwardTelemetryBuilder::kEvent, payload);
    later.Update(0.016f);
    EXPECT_EQ(Collect(), 1u) << "the destroyed host's builder heard nothing";
}

// ---------------------------------------------------------------- the cache

class CacheBuilderTest : public BuilderHostTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BuilderHostTest::SetUp());
        game = CGame::Create();
        ASSERT_TRUE(game);
        ASSERT_NE(game->GetStreamCachePolicy(), nullptr);
        LoadDefinition();
    }
    void TearDown() override {
        game.Reset();
        BuilderHostTest::TearDown();
    }
    void LoadDefinition() {
        const auto map = [](const char* name, const char* member) {
            return std::string("<Element Name=\"") + name + "\" DispatchName=\"" + member + "\"/>";
        };
        text = "<EventLogDispatcher><TelemetryItem Name=\"DATASET_CACHE\" CorventId=\"9\">"
               "<Session Name=\"SESSION_CACHE\">" +
               map(CacheTelemetryBuilder::kHits, "hits") + map(CacheTelemetryBuilder::kMisses, "misses") +
               map(CacheTelemetryBuilder::kDuration, "duration") + map(CacheTelemetryBuilder::kHitBytes, "hitBytes") +
               map(CacheTelemetryBuilder::kMissedBytes, "missedBytes") +
               "</Session></TelemetryItem></EventLogDispatcher>";
        doc.clear();
        doc.parse<0>(text.data());
        log->LoadSettings(doc.first_node());
    }
    // The record the data set gives now.
    Json::Value Record() {
        EventLogDefinition d;
        Json::Value v;
        if (log->GetDefinition(CacheTelemetryBuilder::kDataSet, d)) log->FillRecord(d, v);
        return v;
    }
    CGameStreamCachePolicy& Stats() { return *game->GetStreamCachePolicy(); }
    CacheTelemetryBuilder& Cache(TelemetryBuilderHost& host) {
        return *dynamic_cast<CacheTelemetryBuilder*>(host.GetBuilder(8));
    }

    Pointer<CGame> game;
    std::string text;
    XmlDocument doc;
};

TEST_F(CacheBuilderTest, TheWindowClosesOnTheFrameAfterSixtySeconds) {
    TelemetryBuilderHost host(game.Get());
    host.BeginAll();
    for (int i = 0; i < 4; ++i) host.Update(15.0f);
    EXPECT_EQ(Cache(host).GetElapsed(), 60.0f);
    EXPECT_EQ(log->GetQueueCount(), 0u) << "exactly 60 s is not yet a window";
    host.Update(0.25f);
    EXPECT_EQ(log->GetQueueCount(), 1u);
    EXPECT_EQ(Cache(host).GetElapsed(), 0.0f);
    const Json::Value r = Record();
    EXPECT_FLOAT_EQ(r["duration"].asFloat(), 60.25f);
    // No cache traffic: every count is 0.
    for (const char* member : {"hits", "misses", "hitBytes", "missedBytes"}) {
        ASSERT_TRUE(r.isMember(member)) << member;
        EXPECT_EQ(r[member].asUInt(), 0u) << member;
    }
}

TEST_F(CacheBuilderTest, AWindowReportsTheCachesHitsMissesAndBytesAndClearsThem) {
    TelemetryBuilderHost host(game.Get());
    host.BeginAll();
    for (int i = 0; i < 1000; ++i) Stats().OnCacheHit(4096);
    for (int i = 0; i < 10; ++i) Stats().OnCacheMiss(8192);
    host.Update(61.0f);
    ASSERT_EQ(log->GetQueueCount(), 1u);
    Json::Value r = Record();
    EXPECT_EQ(r["hits"].asUInt(), 1000u);
    EXPECT_EQ(r["hitBytes"].asUInt(), 4096000u);
    EXPECT_EQ(r["misses"].asUInt(), 10u);
    EXPECT_EQ(r["missedBytes"].asUInt(), 81920u);
    EXPECT_EQ(Stats().GetHitCount(), 0u);
    EXPECT_EQ(Stats().GetMissedBytes(), 0u);

    Stats().OnCacheMiss(100);
    host.Update(30.0f);
    host.Update(30.5f);
    ASSERT_EQ(log->GetQueueCount(), 2u);
    r = Record();
    EXPECT_EQ(r["hits"].asUInt(), 0u);
    EXPECT_EQ(r["misses"].asUInt(), 1u);
    EXPECT_EQ(r["missedBytes"].asUInt(), 100u);
    EXPECT_FLOAT_EQ(r["duration"].asFloat(), 60.5f);
}

TEST_F(CacheBuilderTest, TimeCountsOnlyWhileBoundAndSurvivesTheEnd) {
    TelemetryBuilderHost host(game.Get());
    host.Update(100.0f);
    EXPECT_EQ(Cache(host).GetElapsed(), 0.0f) << "not bound";
    EXPECT_EQ(log->GetQueueCount(), 0u);
    // Hits before the session opens belong to its first window.
    Stats().OnCacheHit(10);
    host.BeginAll();
    host.Update(40.0f);
    host.EndAll();
    EXPECT_FALSE(directory->GetProvider(CacheTelemetryBuilder::kHits, CacheTelemetryBuilder::kSession))
        << "unregistered at the end";
    host.Update(100.0f);
    EXPECT_EQ(Cache(host).GetElapsed(), 40.0f);
    host.BeginAll();
    host.Update(21.0f);
    ASSERT_EQ(log->GetQueueCount(), 1u);
    const Json::Value r = Record();
    EXPECT_FLOAT_EQ(r["duration"].asFloat(), 61.0f);
    EXPECT_EQ(r["hits"].asUInt(), 1u);
    EXPECT_EQ(r["hitBytes"].asUInt(), 10u);
}

TEST_F(CacheBuilderTest, TheValuesAreRegisteredInTheSessionsGroupAndStartAtZero) {
    Stats().OnCacheHit(5);
    TelemetryBuilderHost host(game.Get());
    host.BeginAll();
    bool found = false;
    for (const char* name : {CacheTelemetryBuilder::kHits, CacheTelemetryBuilder::kMisses,
                             CacheTelemetryBuilder::kHitBytes, CacheTelemetryBuilder::kMissedBytes}) {
        EXPECT_EQ(directory->GetValueUInt32(name, CacheTelemetryBuilder::kSession, found), 0u) << name;
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(directory->GetValueFloat(CacheTelemetryBuilder::kDuration, CacheTelemetryBuilder::kSession, found), 0.0f);
    EXPECT_TRUE(found);
    EXPECT_EQ(Stats().GetHitCount(), 1u) << "only a window clears the statistics";
}

TEST_F(CacheBuilderTest, HitsCountedOnTheCachesThreadDuringTheWindowsAreNeverLost) {
    TelemetryBuilderHost host(game.Get());
    host.BeginAll();
    constexpr u64 kHits = 20000;
    std::atomic<bool> done{false};
    CGameStreamCachePolicy& stats = Stats();
    std::thread cache([&] {
        for (u64 i = 0; i < kHits; ++i) stats.OnCacheHit(3);
        done = true;
    });
    u64 hits = 0, bytes = 0;
    const auto window = [&] {
        host.Update(61.0f);
        const Json::Value r = Record();
        hits += r["hits"].asUInt();
        bytes += r["hitBytes"].asUInt();
    };
    while (!done) window();
    cache.join();
    window();
    EXPECT_EQ(hits, kHits);
    EXPECT_EQ(bytes, 3 * kHits);
}

}  // namespace
