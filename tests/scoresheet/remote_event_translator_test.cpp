// The remote event translator's own part: its queue, its remote-player
// records and its listener table.
#include "game/rules/remote_event_translator.h"

#include "core/event/event_manager.h"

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
