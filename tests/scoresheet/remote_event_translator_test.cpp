// The remote event translator's own part: its queue, its remote-player
// records and its listener table.
#include "game/rules/remote_event_translator.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class RemoteEventTranslatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    static u32 Listeners(const char* name) { return EventManager::Instance().ListenerCount(name); }
};

}  // namespace

TEST_F(RemoteEventTranslatorTest, InitialiseMakesTwoFreshRecordsAndTheQueue) {
    std::unique_ptr<IObject> o(TypeRegistry::Create("CGameponentRemoteEventTranslator"));
    auto* t = dynamic_cast<CGameponentRemoteEventTranslator*>(o.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetQueue(), nullptr);
    EXPECT_EQ(t->GetRecords().m_uCount, 0u);
    EXPECT_EQ(t->GetListenerCount(), 0u);
    ASSERT_EQ(t->Initialise(nullptr), 0u);
    ASSERT_NE(t->GetQueue(), nullptr);
    ASSERT_EQ(t->GetRecords().m_uCount, 2u);
    for (const SRemotePlayerRecord& r : t->GetRecords().m_aRecords) {
        EXPECT_EQ(r.m_update.m_iA, 1);
        EXPECT_EQ(r.m_update.m_iD, -1);
        EXPECT_EQ(r.m_update.m_iE, -1);
        EXPECT_EQ(r.m_update.m_uG, 0xFFFFFFFFu);
        EXPECT_EQ(r.m_uActive, 0u);
    }
    // The update posts what the queue holds.
    struct SLog {
        int heard = 0;
        void On(u32, u32, u32, uptr) { ++heard; }
    } log;
    EventManager::Instance().Subscribe("EVENT_REMOTE_TRANSLATED", EventDelegate(&log, &SLog::On));
    CEventDataRemotePlayerUpdateData d;
    t->GetQueue()->Queue("EVENT_REMOTE_TRANSLATED", &d);
    t->Update(0.016f);
    EXPECT_EQ(log.heard, 1);
    EventManager::Instance().Unsubscribe("EVENT_REMOTE_TRANSLATED", EventDelegate(&log, &SLog::On));
    t->Shutdown();
}

TEST_F(RemoteEventTranslatorTest, ResizingStartsNewRecordsAndRetiresDroppedOnes) {
    CGameponentRemoteEventTranslator t;
    t.ResizeRemotePlayerRecords(2);
    t.GetRecords().m_aRecords[0].m_uActive = 1;
    t.GetRecords().m_aRecords[1].m_uActive = 1;
    t.GetRecords().m_aRecords[1].m_update.m_iA = 9;
    t.ResizeRemotePlayerRecords(1);
    EXPECT_EQ(t.GetRecords().m_uCount, 1u);
    EXPECT_EQ(t.GetRecords().m_aRecords[0].m_uActive, 1u);
    EXPECT_EQ(t.GetRecords().m_aRecords[1].m_uActive, 0u);
    EXPECT_EQ(t.GetRecords().m_aRecords[1].m_update.m_iA, 9);  // only retired
    t.ResizeRemotePlayerRecords(2);
    EXPECT_EQ(t.GetRecords().m_aRecords[1].m_update.m_iA, 1);  // afresh
    t.ResizeRemotePlayerRecords(5);
    EXPECT_EQ(t.GetRecords().m_uCount, 2u);
}

TEST_F(RemoteEventTranslatorTest, ListenersSubscribeUntilTheTableOfTenIsFull) {
    const u32 songBegin = Listeners(RemoteTranslatorEvents::kSongBegin);
    const u32 guitar = Listeners(RemoteTranslatorEvents::kGuitar);
    const u32 vanta = Listeners(RemoteTranslatorEvents::kVantaPower);
    {
        CGameponentRemoteEventTranslator t;
        ASSERT_EQ(t.Initialise(nullptr), 0u);
        EXPECT_TRUE(t.AddGuitarDataListener());
        EXPECT_TRUE(t.AddVantaPowerListener());
        ASSERT_EQ(t.GetListenerCount(), 2u);
        EXPECT_EQ(t.GetListener(0)->GetQueue(), t.GetQueue());
        EXPECT_EQ(t.GetListener(1)->GetRecords(), &t.GetRecords());
        EXPECT_EQ(t.GetListener(0)->GetSubscriptionCount(), 2u);
        EXPECT_EQ(t.GetListener(1)->GetSubscriptionCount(), 4u);
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kSongBegin), songBegin + 2);
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kGuitar), guitar + 1);
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kVantaPower), vanta + 1);
        // The guitar listener's receiver takes the published guitar data.
        CGuitarGameponentData published;
        published.SetPublishName(RemoteTranslatorEvents::kGuitar);
        published.count = 2;
        published.guitarists[1].m_iPlayerIndex = 2;
        published.PostPublished(EventManager::Instance());
        auto* g = static_cast<CGuitarDataListener*>(t.GetListener(0));
        EXPECT_EQ(g->GetGuitarData().count, 2u);
        EXPECT_EQ(g->GetGuitarData().guitarists[1].m_iPlayerIndex, 2);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(t.AddVantaPowerListener());
        EXPECT_FALSE(t.AddGuitarDataListener());
        EXPECT_FALSE(t.AddVantaPowerListener());
        EXPECT_EQ(t.GetListenerCount(), 10u);
        t.Shutdown();
        EXPECT_EQ(t.GetListenerCount(), 0u);
    }
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kSongBegin), songBegin);
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kGuitar), guitar);
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kVantaPower), vanta);
}

namespace {

// A translator with both listeners over a players container: slot 2 joins
// the guitar role first, so slot 0 (player 0) is guitar index 1.
class RemoteListenerTest : public RemoteEventTranslatorTest {
protected:
    void SetUp() override {
        RemoteEventTranslatorTest::SetUp();
        players = CGamePlayers::Create();
        ASSERT_EQ(translator.Initialise(nullptr), 0u);
        ASSERT_TRUE(translator.AddGuitarDataListener());
        ASSERT_TRUE(translator.AddVantaPowerListener());
    }
    void TearDown() override {
        translator.Shutdown();
        CGamePlayers::Destroy();
    }
    SRemotePlayerUpdate& Record(u32 k) { return translator.GetRecords().m_aRecords[k].m_update; }
    // Every field the song's start sets, away from its song-start value.
    void Scramble() {
        for (u32 k = 0; k < 2; ++k) {
            SRemotePlayerUpdate& r = Record(k);
            r.m_iA = 2;
            r.m_uB = 17;
            r.m_iC = 3;
            r.m_uListedCount = 2;
            r.m_auListed[0] = 4;
            r.m_uFlag1 = 1;
            r.m_uI = 99;  // a field the song's start leaves alone
        }
    }
    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
    }
    CGamePlayers* players = nullptr;
    CGameponentRemoteEventTranslator translator;
};

}  // namespace

TEST_F(RemoteListenerTest, SongBeginResetsTheGuitarPlayersRecordsOnly) {
    // One guitar player: the second record is nobody's and stays as it is.
    for (u32 guitarists : {2u, 1u}) {
        SCOPED_TRACE(guitarists);
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
        players->AddPlayer(1, 1u << kRoleVocals, 7);
        players->AddPlayer(2, 1u << kRoleGuitar, 3);
        if (guitarists == 2) players->AddPlayer(0, 1u << kRoleGuitar, 1);
        Scramble();
        Post(RemoteTranslatorEvents::kSongBegin);
        for (u32 k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const SRemotePlayerUpdate& r = Record(k);
            if (k < guitarists) {
                EXPECT_EQ(r.m_iA, 1);
                EXPECT_EQ(r.m_uB, 0u);
                EXPECT_EQ(r.m_iC, CGuitarDataListener::kSongStartGemState);
                ASSERT_EQ(r.m_uListedCount, 6u);
                for (u32 id : r.m_auListed) EXPECT_EQ(id, 0xFFFFFFFFu);
                EXPECT_EQ(r.m_uFlag1, 0u);
            } else {
                EXPECT_EQ(r.m_iA, 2);
                EXPECT_EQ(r.m_uB, 17u);
                EXPECT_EQ(r.m_uListedCount, 2u);
                EXPECT_EQ(r.m_uFlag1, 1u);
            }
            EXPECT_EQ(r.m_uI, 99u);
        }
        auto* g = static_cast<CGuitarDataListener*>(translator.GetListener(0));
        for (u32 i = 0; i < CGuitarDataListener::kRingSize; ++i) EXPECT_EQ(g->GetRingEntry(i), -1);
        EXPECT_EQ(g->GetRingCursor(), 0u);
    }
}

TEST_F(RemoteListenerTest, VantaPowerActivationMarksPlayerZerosRecordOnly) {
    CPlayer* other = players->AddPlayer(2, 1u << kRoleGuitar, 3);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 7);
    ASSERT_EQ(first->GetRoleIndex(kRoleGuitar), 1);
    struct {
        const char* what;
        i32 playerIndex;
        CPlayer* player;
        bool guitarPayload;
        u8 expected;  // player 0's record (guitar index 1)
    } cases[] = {
        {"player 0", 0, first, true, 1},
        {"player 0, a plain player payload", 0, first, false, 1},
        {"another guitarist", 2, other, true, 0},
        {"player 0 without the guitar role", 0, singer, true, 0},
        {"no player", 0, nullptr, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record(0).m_uFlag1 = Record(1).m_uFlag1 = 0;
        CEventDataGuitarPlayerVantaPower vanta;
        CEventDataPlayer plain;
        CEventDataPlayer& e = c.guitarPayload ? static_cast<CEventDataPlayer&>(vanta) : plain;
        e.m_iPlayerIndex = c.playerIndex;
        e.m_pPlayer = c.player;
        Post(RemoteTranslatorEvents::kVantaActivated, &e);
        EXPECT_EQ(Record(1).m_uFlag1, c.expected);
        EXPECT_EQ(Record(0).m_uFlag1, 0u);
        Post(RemoteTranslatorEvents::kVantaDeactivated, &e);
        EXPECT_EQ(Record(1).m_uFlag1, 0u);
    }
    // A payload of another class is ignored; the song's start clears.
    CGuitarGameponentData notAPlayer;
    Post(RemoteTranslatorEvents::kVantaActivated, &notAPlayer);
    EXPECT_EQ(Record(1).m_uFlag1, 0u);
    Record(1).m_uFlag1 = 1;
    Post(RemoteTranslatorEvents::kSongBegin);
    EXPECT_EQ(Record(1).m_uFlag1, 0u);
}

TEST_F(RemoteListenerTest, APlayerWithoutAUserIdDoesNotMarkItsRecord) {
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, CPlayerServices::kNoUser);
    ASSERT_NE(first, nullptr);
    CEventDataGuitarPlayerVantaPower e;
    e.m_iPlayerIndex = 0;
    e.m_pPlayer = first;
    Post(RemoteTranslatorEvents::kVantaActivated, &e);
    EXPECT_EQ(Record(0).m_uFlag1, 0u);
}
