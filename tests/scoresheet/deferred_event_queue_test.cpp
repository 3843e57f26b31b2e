// The remote events' deferral queue: everything queued before an update is
// posted at it, in order, each once, with its own copy of the payload.
#include "game/rules/deferred_event_queue.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What reached the listeners: names in order, the value each payload held
// when it arrived, and (for the payload first seen) what it holds at the
// end of the update.
class CRemoteLog {
public:
    // The delegate puts this log's address in a process-wide manager, so the log must stay in
    // place until Stop has removed the names collected here.
    void Listen(const std::string& name) {
        names.push_back(name);
        EventManager::Instance().Subscribe(name.c_str(), EventDelegate(this, &CRemoteLog::On));
    }
    void Stop() {
        for (const std::string& n : names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CRemoteLog::On));
    }
    // The payload arrives as an integer made from an IObject pointer, so it goes back to IObject
    // before the downcast. The downcast is unchecked: only events with this payload type may be
    // given to Listen.
    void On(u32, u32 kind, u32, uptr value) {
        kinds.push_back(kind);
        const auto* p = static_cast<const CEventDataRemotePlayerUpdateData*>(reinterpret_cast<IObject*>(value));
        values.push_back(p->m_uValue);
        if (!first) first = p;
        if (requeue) {
            // This object dies with the block, so a queue that kept the pointer instead of a copy
            // would post a dead object. A value of 5 goes back in as 1005.
            CEventDataRemotePlayerUpdateData again;
            again.m_uValue = 1000 + p->m_uValue;
            requeue->Queue("EVENT_REMOTE_AGAIN", &again);
        }
    }
    std::vector<std::string> names;
    std::vector<u32> kinds;
    std::vector<u32> values;
    const CEventDataRemotePlayerUpdateData* first = nullptr;
    CDeferredEventQueue* requeue = nullptr;
};

// The engine's log lines while it is bound.
struct CLogLines {
    CLogLines() { Log::SetChannelSink(1, LogSink(this, &CLogLines::On)); }
    ~CLogLines() { Log::ClearChannelSink(1); }
    void On(const char* tag, const char* text) { lines.push_back(std::string(tag) + ": " + text); }
    std::vector<std::string> lines;
};

// The nested field gets twice the value, so a check on it tells whether m_tUpdate was copied too
// and not just m_uValue.
CEventDataRemotePlayerUpdateData Update(u32 value) {
    CEventDataRemotePlayerUpdateData d;
    d.m_uValue = value;
    d.m_tUpdate.m_uH = value * 2;
    return d;
}

class DeferredEventQueueTest : public testing::Test {
protected:
    // The manager is shared by the whole process, so only a test that finds it uninitialised sets
    // it up.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    // gtest calls this after a failed assertion in the test body as well, so no delegate to a
    // destroyed log stays behind for the next test.
    void TearDown() override { log.Stop(); }
    CRemoteLog log;
};

}  // namespace

TEST_F(DeferredEventQueueTest, EventsQueuedBeforeAnUpdateArePostedThenInOrder) {
    log.Listen("EVENT_REMOTE_A");
    log.Listen("EVENT_REMOTE_B");
    CDeferredEventQueue queue;
    for (u32 v : {1u, 2u, 3u}) {
        const CEventDataRemotePlayerUpdateData d = Update(v);
        queue.Queue(v == 2 ? "EVENT_REMOTE_B" : "EVENT_REMOTE_A", &d);
    }
    EXPECT_EQ(queue.GetCount(), 3u);
    EXPECT_EQ(queue.GetEntry(2).m_payload.m_tUpdate.m_uH, 6u);
    EXPECT_TRUE(log.values.empty());
    // A step of 0 still posts what was queued before it.
    queue.Update(0.0f);
    // Values 1 and 3 go out under one name and 2 under the other, so this order shows that events
    // are not grouped by name.
    EXPECT_EQ(log.values, (std::vector<u32>{1, 2, 3}));
    EXPECT_EQ(log.kinds, (std::vector<u32>(3, kEventArgPayload2)));
    EXPECT_EQ(queue.GetCount(), 0u);
    queue.Update(0.5f);
    EXPECT_EQ(log.values.size(), 3u);
    EXPECT_FLOAT_EQ(queue.GetClock(), 0.5f);
}

// Entries used to move down over the payload just posted: a listener still
// holding it saw the next event's values.
TEST_F(DeferredEventQueueTest, APostedPayloadKeepsItsValuesWhileTheUpdateGoesOn) {
    log.Listen("EVENT_REMOTE_A");
    CDeferredEventQueue queue;
    for (u32 v : {10u, 20u, 30u}) {
        const CEventDataRemotePlayerUpdateData d = Update(v);
        queue.Queue("EVENT_REMOTE_A", &d);
    }
    const CEventDataRemotePlayerUpdateData* held = nullptr;
    struct SChecker {
        const CEventDataRemotePlayerUpdateData** held;
        std::vector<u32> seen;
        void On(u32, u32, u32, uptr value) {
            const auto* p = static_cast<const CEventDataRemotePlayerUpdateData*>(reinterpret_cast<IObject*>(value));
            if (!*held) *held = p;
            // Reads the first payload again on each event; if later entries moved over it, seen
            // would be 10, 20, 30.
            seen.push_back((*held)->m_uValue);
        }
    } checker{&held, {}};
    EventManager::Instance().Subscribe("EVENT_REMOTE_A", EventDelegate(&checker, &SChecker::On));
    queue.Update(0.1f);
    // The checker is a local that TearDown knows nothing of, so it has to be unsubscribed before
    // the test returns.
    EventManager::Instance().Unsubscribe("EVENT_REMOTE_A", EventDelegate(&checker, &SChecker::On));
    EXPECT_EQ(checker.seen, (std::vector<u32>{10, 10, 10}));
    EXPECT_EQ(log.values, (std::vector<u32>{10, 20, 30}));
}

TEST_F(DeferredEventQueueTest, EventsQueuedWhilePostingWaitForTheNextUpdate) {
    log.Listen("EVENT_REMOTE_A");
    log.Listen("EVENT_REMOTE_AGAIN");
    CDeferredEventQueue queue;
    const CEventDataRemotePlayerUpdateData d = Update(5);
    queue.Queue("EVENT_REMOTE_A", &d);
    log.requeue = &queue;
    // EVENT_REMOTE_AGAIN also reaches the log while requeue is set, so an Update that posted what
    // its listeners add would feed itself: 5, 1005, 2005 and on.
    queue.Update(0.1f);
    EXPECT_EQ(log.values, (std::vector<u32>{5}));
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_STREQ(queue.GetEntry(0).m_szEventName.c_str(), "EVENT_REMOTE_AGAIN");
    // With requeue still set, 1005 would queue 2005 and the count would not reach 0.
    log.requeue = nullptr;
    queue.Update(0.1f);
    EXPECT_EQ(log.values, (std::vector<u32>{5, 1005}));
    EXPECT_EQ(queue.GetCount(), 0u);
}

// The 101st event before an update used to vanish without a word: it is
// still refused, and counted and logged.
TEST_F(DeferredEventQueueTest, AFullQueueRefusesAndCountsTheEvent) {
    log.Listen("EVENT_REMOTE_A");
    CDeferredEventQueue queue;
    CLogLines printed;
    for (u32 v = 0; v < 100; ++v) {
        const CEventDataRemotePlayerUpdateData d = Update(v);
        queue.Queue("EVENT_REMOTE_A", &d);
    }
    EXPECT_TRUE(printed.lines.empty());
    const CEventDataRemotePlayerUpdateData extra = Update(100);
    queue.Queue("EVENT_REMOTE_A", &extra);
    ASSERT_EQ(printed.lines.size(), 1u);
    EXPECT_NE(printed.lines[0].find("EVENT_REMOTE_A: dropped"), std::string::npos) << printed.lines[0];
    EXPECT_EQ(queue.GetCount(), CDeferredEventQueue::kCapacity);
    EXPECT_EQ(queue.GetDroppedCount(), 1u);
    queue.Update(0.0f);
    ASSERT_EQ(log.values.size(), 100u);
    EXPECT_EQ(log.values.front(), 0u);
    // With 0 first and 99 last, the refused event is the new one; making room by dropping the
    // oldest would give 1 and 100.
    EXPECT_EQ(log.values.back(), 99u);
}

TEST_F(DeferredEventQueueTest, NamesAreCutTo127CharactersAndOtherPayloadsRefused) {
    const std::string longName = "EVENT_" + std::string(194, 'R');
    ASSERT_EQ(longName.size(), 200u);
    log.Listen(longName.substr(0, 127));
    CDeferredEventQueue queue;
    const CEventDataRemotePlayerUpdateData d = Update(9);
    queue.Queue(longName.c_str(), &d);
    EXPECT_EQ(std::string(queue.GetEntry(0).m_szEventName.c_str()), longName.substr(0, 127));
    CEventDataRemotePlayerEvent base;
    queue.Queue("EVENT_REMOTE_A", &base);
    queue.Queue("EVENT_REMOTE_A", nullptr);
    // An entry stores a whole update payload, so neither another payload type nor a null can fill
    // one. Nothing here listens to EVENT_REMOTE_A, so the count is what proves both were refused.
    EXPECT_EQ(queue.GetCount(), 1u);
    queue.Update(0.0f);
    EXPECT_EQ(log.values, (std::vector<u32>{9}));
}
