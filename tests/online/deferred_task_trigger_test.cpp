// The deferred task trigger: what is added runs once, in order, at the next
// flush (the registry's update of the object the game's feature row makes),
// twenty at most; tasks come from any thread.
#include "game/services/game_features.h"
#include "online/deferred_task_trigger.h"
#include "online/features/online_features.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Log {
    std::vector<int> order;
};

class CTask final : public IDeferredTask {
public:
    CTask(Log& log, int id) : m_log(log), m_id(id) {}
    void Trigger() override {
        m_log.order.push_back(m_id);
        if (m_onTrigger) m_onTrigger();
    }
    std::function<void()> m_onTrigger;

private:
    Log& m_log;
    int m_id;
};

TEST(DeferredTaskTrigger, AFlushRunsEveryHeldTaskOnceInOrder) {
    CDeferredCorventTaskTrigger trigger;
    Log log;
    CTask a(log, 1), b(log, 2), c(log, 3);
    trigger.Add(&a);
    trigger.Add(nullptr);
    trigger.Add(&b);
    trigger.Add(&c);
    trigger.Add(&a);  // the same task twice runs twice
    EXPECT_EQ(trigger.GetCount(), 4u) << "null is ignored";
    trigger.Flush();
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(trigger.GetCount(), 0u);
    trigger.Flush();
    EXPECT_EQ(log.order.size(), 4u) << "nothing runs twice";
}

TEST(DeferredTaskTrigger, TheTwentyFirstTaskOfAFrameIsNotRun) {
    CDeferredCorventTaskTrigger trigger;
    Log log;
    std::vector<std::unique_ptr<CTask>> tasks;
    for (int i = 0; i < 21; ++i) {
        tasks.push_back(std::make_unique<CTask>(log, i));
        EXPECT_EQ(trigger.Add(tasks.back().get()), i < 20) << "the answer says whether it was queued";
    }
    EXPECT_EQ(trigger.GetCount(), CDeferredCorventTaskTrigger::kMaxTasks);
    EXPECT_FALSE(trigger.Add(nullptr));
    trigger.Update(1.0f / 60.0f);
    ASSERT_EQ(log.order.size(), 20u);
    EXPECT_EQ(log.order.back(), 19);
}

TEST(DeferredTaskTrigger, RemoveTakesTheFirstOccurrenceAndKeepsTheOrder) {
    CDeferredCorventTaskTrigger trigger;
    Log log;
    CTask a(log, 1), b(log, 2), c(log, 3), absent(log, 9);
    for (CTask* t : {&a, &b, &a, &c}) trigger.Add(t);
    trigger.Remove(&a);
    trigger.Remove(&absent);
    trigger.Flush();
    EXPECT_EQ(log.order, (std::vector<int>{2, 1, 3}));
}

// A task's Trigger may change the list: one it removes does not run, one
// it adds waits for the next frame.
TEST(DeferredTaskTrigger, TasksChangedFromATriggerRunAtTheRightFlush) {
    CDeferredCorventTaskTrigger trigger;
    Log log;
    CTask first(log, 1), removed(log, 2), added(log, 3), last(log, 4);
    first.m_onTrigger = [&] {
        trigger.Remove(&removed);
        trigger.Add(&added);
    };
    for (CTask* t : {&first, &removed, &last}) trigger.Add(t);
    trigger.Flush();
    EXPECT_EQ(log.order, (std::vector<int>{1, 4}));
    EXPECT_EQ(trigger.GetCount(), 1u);
    trigger.Flush();
    EXPECT_EQ(log.order, (std::vector<int>{1, 4, 3}));
}

TEST(DeferredTaskTrigger, TasksAddedFromOtherThreadsRunOnTheFlushingThread) {
    CDeferredCorventTaskTrigger trigger;
    Log log;
    std::vector<std::unique_ptr<CTask>> tasks;
    for (int i = 0; i < 24; ++i) tasks.push_back(std::make_unique<CTask>(log, i));
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t)
        adders.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) trigger.Add(tasks[size_t(t * 6 + i)].get());
        });
    // The game loop flushes while they add.
    for (int i = 0; i < 50; ++i) trigger.Flush();
    for (std::thread& a : adders) a.join();
    trigger.Flush();
    // 24 offered, at most 20 held at a time: every one that got in ran once.
    std::vector<int> seen(24, 0);
    for (int id : log.order) ++seen[size_t(id)];
    for (int count : seen) EXPECT_LE(count, 1);
    EXPECT_GE(log.order.size(), 20u);
    EXPECT_EQ(trigger.GetCount(), 0u);
}

// The game's feature row 5 makes it as a service updated by the registry.
TEST(DeferredTaskTrigger, TheFeatureRowMakesItWithItsOwnUpdate) {
    OnlineFeatures::Install();
    GameFeatureFactory factory = CGameFeatures::GetFactory(CDeferredCorventTaskTrigger::kKey.m_szName);
    ASSERT_NE(factory, nullptr);
    const SGameFeatureObject made = factory(nullptr);
    auto* trigger = dynamic_cast<CDeferredCorventTaskTrigger*>(made.pInterface);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(made.pLifecycle, static_cast<IUpdatable*>(trigger));
    const SGameFeatureRow* row = CGameFeatures::FindRow(CDeferredCorventTaskTrigger::kKey.m_szName);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->bService);
    EXPECT_TRUE(row->bLifecycle);

    Log log;
    CTask task(log, 5);
    trigger->Add(&task);
    made.pLifecycle->Update(1.0f / 60.0f);
    EXPECT_EQ(log.order, (std::vector<int>{5}));
    delete made.pInterface;
    CGameFeatures::ResetFactories();
}

}  // namespace
