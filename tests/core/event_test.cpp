#include "core/event/event_manager.h"
#include "core/type/type_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>

namespace {

struct SCall {
    char who;
    u32 context, kind, reserved;
    uptr value;
};

class CListener {
public:
    CListener(char who, std::vector<SCall>* log) : m_who(who), m_log(log) {}
    void On(u32 context, u32 kind, u32 reserved, uptr value) {
        m_log->push_back({m_who, context, kind, reserved, value});
        if (m_then)
            m_then(context, kind, reserved, value);
    }
    EventDelegate D() { return EventDelegate(this, &CListener::On); }
    std::function<void(u32, u32, u32, uptr)> m_then;

private:
    char m_who;
    std::vector<SCall>* m_log;
};

std::string Order(const std::vector<SCall>& log) {
    std::string s;
    for (const SCall& c : log)
        s += c.who;
    return s;
}

class CEventPayload : public IObject {
    ENGINE_TYPE(CEventPayload)
public:
    i32 score = 0;
    FieldFixedText text;
    static void Declare(FieldList& f) {
        Fields::Value(f, "Score", &CEventPayload::score);
        Fields::Value(f, "Text", &CEventPayload::text);
    }
};
ENGINE_REGISTER_TYPE(CEventPayload, nullptr, 0, &MakeInstance<CEventPayload>, &CEventPayload::Declare);

class CUnregisteredPayload : public IObject {
    ENGINE_TYPE(CUnregisteredPayload)
};
ENGINE_REGISTER_TYPE(CUnregisteredPayload, nullptr, 1, &MakeNothing, &DeclareNoFields);

// Aborts the test program if Done is not called within a generous time: a
// deadlock then fails the test instead of hanging it.
class CDeadlockGuard {
public:
    explicit CDeadlockGuard(const char* what)
        : m_thread([this, what] {
              std::unique_lock<std::mutex> g(m_mutex);
              if (!m_cond.wait_for(g, std::chrono::seconds(60), [this] { return m_done; })) {
                  std::fprintf(stderr, "%s deadlocked\n", what);
                  std::abort();
              }
          }) {}
    ~CDeadlockGuard() { Done(); }
    void Done() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_done = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    std::thread m_thread;
};

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m.Init(nullptr)); }
    EventManager m;
    std::vector<SCall> log;
    ThreadId self = Thread::GetCurrentId();
};

}  // namespace

TEST_F(EventTest, PostWithoutListenersDoesNothing) {
    EXPECT_TRUE(m.Post(CEventName("EVENT_NOBODY"), EventArgNone));
    CListener a('A', &log);
    ASSERT_TRUE(m.Subscribe("EVENT_GONE", a.D()));
    m.Unsubscribe("EVENT_GONE", a.D());
    EXPECT_TRUE(m.Post(CEventName("EVENT_GONE"), EventArgNone));
    EXPECT_TRUE(log.empty());
    m.Unsubscribe("EVENT_NEVER", a.D());  // no slot: nothing happens
}

TEST_F(EventTest, ImmediateListenersRunInSubscriptionOrderWithTheWords) {
    CListener a('A', &log), b('B', &log), c('C', &log);
    m.Subscribe("EVENT_X", a.D(), 11);
    m.Subscribe("EVENT_X", b.D(), 22);
    m.Subscribe("EVENT_X", c.D(), 33);
    m.Post(CEventName("EVENT_X"), SEventArg{1, 5, 99});
    EXPECT_EQ(Order(log), "ABC");
    EXPECT_EQ(log[1].context, 22u);
    EXPECT_EQ(log[1].kind, 1u);
    EXPECT_EQ(log[1].reserved, 5u);
    EXPECT_EQ(log[1].value, 99u);
    log.clear();
    m.Unsubscribe("EVENT_X", b.D());
    m.PostKind1(CEventName("EVENT_X"), 0, 3);
    EXPECT_EQ(Order(log), "AC");
}

namespace {
// Listeners on virtual members, the way published data objects listen.
class CVirtualListener {
public:
    CVirtualListener(char who, std::vector<SCall>* log) : m_who(who), m_log(log) {}
    virtual ~CVirtualListener() = default;
    virtual void On(u32 context, u32 kind, u32 reserved, uptr value) {
        m_log->push_back({char(m_who + 32), context, kind, reserved, value});  // the base: lower case
    }

protected:
    char m_who;
    std::vector<SCall>* m_log;
};
class COverride : public CVirtualListener {
public:
    using CVirtualListener::CVirtualListener;
    void On(u32 context, u32 kind, u32 reserved, uptr value) override {
        m_log->push_back({m_who, context, kind, reserved, value});
    }
};
struct SFirstBase {
    virtual ~SFirstBase() = default;
    int pad = 0;
};
// The listening class is a second base: the object is adjusted to it.
class CSecondBaseListener : public SFirstBase, public COverride {
public:
    using COverride::COverride;
};
}  // namespace

// A post calls each kind of member (plain, virtual through the base, virtual
// of a second base) with its own context; an unbound delegate is skipped; a
// removal moves the last listener into the gap, its context and its queued
// deliveries with it.
TEST_F(EventTest, EveryKindOfListenerGetsItsOwnContextThroughRemovals) {
    CListener plain('A', &log);
    COverride over('O', &log);
    CSecondBaseListener second('S', &log);
    COverride threaded('T', &log);
    CVirtualListener& overBase = over;
    CVirtualListener& secondBase = second;
    ASSERT_TRUE(m.Subscribe("EVENT_K", plain.D(), 1));
    ASSERT_TRUE(m.Subscribe("EVENT_K", EventDelegate(&overBase, &CVirtualListener::On), 2));
    ASSERT_TRUE(m.Subscribe("EVENT_K", EventDelegate(&secondBase, &CVirtualListener::On), 3));
    ASSERT_TRUE(m.Subscribe("EVENT_K", EventDelegate(), 4));
    ASSERT_TRUE(m.SubscribeEx("EVENT_K", EventDelegate(static_cast<CVirtualListener*>(&threaded), &CVirtualListener::On),
                              self, 5));
    auto calls = [&] {
        std::string s;
        for (const SCall& c : log) s += std::string(1, c.who) + std::to_string(c.context) + ",";
        return s;
    };
    struct SStep {
        const char* remove;  // who unsubscribes first (0: nobody)
        const char* expected;
    };
    const SStep steps[] = {
        {nullptr, "A1,O2,S3,T5,"},
        {"O", "A1,S3,T5,"},  // T moves into O's place: queued, so still after the dispatch
        {"A", "S3,T5,"},
    };
    for (const SStep& step : steps) {
        if (step.remove && *step.remove == 'O') m.Unsubscribe("EVENT_K", EventDelegate(&overBase, &CVirtualListener::On));
        if (step.remove && *step.remove == 'A') m.Unsubscribe("EVENT_K", plain.D());
        log.clear();
        EXPECT_TRUE(m.Post(CEventName("EVENT_K"), SEventArg{1, 7, 99}));
        m.Dispatch();
        EXPECT_EQ(calls(), step.expected) << (step.remove ? step.remove : "-");
        for (const SCall& c : log) {
            EXPECT_EQ(c.kind, 1u);
            EXPECT_EQ(c.reserved, 7u);
            EXPECT_EQ(c.value, 99u);
        }
    }
    // The last-into-the-gap rule among immediate listeners: with A, B, C, D
    // and B removed, D takes B's place.
    CListener b('B', &log), c('C', &log), d('D', &log);
    m.Subscribe("EVENT_M", plain.D(), 1);
    m.Subscribe("EVENT_M", b.D(), 2);
    m.Subscribe("EVENT_M", c.D(), 3);
    m.Subscribe("EVENT_M", d.D(), 4);
    m.Unsubscribe("EVENT_M", b.D());
    log.clear();
    m.Post(CEventName("EVENT_M"), EventArgNone);
    EXPECT_EQ(calls(), "A1,D4,C3,");
    m.Unsubscribe("EVENT_M", d.D());
    log.clear();
    m.Post(CEventName("EVENT_M"), EventArgNone);
    EXPECT_EQ(calls(), "A1,C3,");
    EXPECT_EQ(m.ListenerCount("EVENT_M"), 2u);
}

// Immediate listeners only: whichever listeners come and go, a virtual
// member is still called through its vtable and an unbound one skipped,
// also once every plain listener has left or the last of them has moved
// into a gap.
TEST_F(EventTest, ImmediateVirtualAndUnboundListenersOutliveThePlainOnesAroundThem) {
    CListener a('A', &log), b('B', &log);
    COverride over('O', &log);
    CVirtualListener& overBase = over;
    const EventDelegate virt(&overBase, &CVirtualListener::On);
    auto calls = [&] {
        std::string s;
        for (const SCall& c : log) s += std::string(1, c.who) + std::to_string(c.context) + ",";
        return s;
    };
    struct SStep {
        char op;   // '+' subscribe, '-' unsubscribe
        char who;  // A, B plain; O virtual; U unbound
        const char* expected;
    };
    const SStep steps[] = {
        {'+', 'A', "A1,"},          {'+', 'O', "A1,O2,"},    {'+', 'B', "A1,O2,B3,"},
        {'-', 'A', "B3,O2,"},       {'-', 'B', "O2,"},       {'+', 'U', "O2,"},
        {'+', 'A', "O2,A1,"},       {'-', 'O', "A1,"},       {'-', 'U', "A1,"},
        {'+', 'O', "A1,O2,"},       {'-', 'A', "O2,"},
    };
    for (const SStep& step : steps) {
        const EventDelegate d = step.who == 'A'   ? a.D()
                                : step.who == 'B' ? b.D()
                                : step.who == 'O' ? virt
                                                  : EventDelegate();
        const u32 context = step.who == 'A' ? 1 : step.who == 'O' ? 2 : step.who == 'B' ? 3 : 4;
        if (step.op == '+')
            ASSERT_TRUE(m.Subscribe("EVENT_V", d, context));
        else
            m.Unsubscribe("EVENT_V", d);
        log.clear();
        EXPECT_TRUE(m.Post(CEventName("EVENT_V"), SEventArg{1, 7, 99}));
        EXPECT_EQ(calls(), step.expected) << step.op << step.who;
    }
}

TEST_F(EventTest, SameDelegateTwiceIsCalledTwiceAndRemovedTogether) {
    CListener a('A', &log);
    m.Subscribe("EVENT_X", a.D());
    m.Subscribe("EVENT_X", a.D());
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(Order(log), "AA");
    m.Unsubscribe("EVENT_X", a.D());
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(Order(log), "AA");
}

TEST_F(EventTest, ChangesDuringAPostCallNobodyTwiceOrAfterRemoval) {
    CListener a('A', &log), b('B', &log), c('C', &log), d('D', &log), late('L', &log);
    m.Subscribe("EVENT_X", a.D());
    m.Subscribe("EVENT_X", b.D());
    m.Subscribe("EVENT_X", c.D());
    m.Subscribe("EVENT_X", d.D());
    // A removes B (D moves into B's place) and subscribes a late listener.
    a.m_then = [&](u32, u32, u32, uptr) {
        m.Unsubscribe("EVENT_X", b.D());
        m.Subscribe("EVENT_X", late.D());
    };
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(Order(log), "ACD");  // the order of the post's start; B gone, L too new
    a.m_then = nullptr;
    log.clear();
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(Order(log).find('B'), std::string::npos);
    EXPECT_NE(Order(log).find('L'), std::string::npos);
}

namespace {
// A virtual listener that may act when it is called, as a data link's
// consumer could.
class CActingOverride : public COverride {
public:
    using COverride::COverride;
    void On(u32 context, u32 kind, u32 reserved, uptr value) override {
        COverride::On(context, kind, reserved, value);
        if (m_then)
            m_then();
    }
    EventDelegate D() { return EventDelegate(static_cast<CVirtualListener*>(this), &CVirtualListener::On); }
    std::function<void()> m_then;
};
}  // namespace

// Virtual listeners (alone, or with a plain one among them) changing the
// list during a post: the post keeps to the listeners of its start still
// there, each once, and the next post sees the new list.
TEST_F(EventTest, VirtualListenersChangingThePostCallNobodyTwiceOrAfterRemoval) {
    struct SCase {
        const char* name;
        bool plainThird;  // C is a plain listener instead of a virtual one
        char acts;        // who acts: A removes B and adds L; B removes itself
        const char* first;
        const char* second;
    };
    const SCase cases[] = {
        // The last listener moves into the gap: D takes B's place.
        {"A removes B", false, 'A', "ACD", "ADCL"},
        {"A removes B, C plain", true, 'A', "ACD", "ADCL"},
        {"B removes itself", false, 'B', "ABCD", "ADC"},
        {"nobody", false, 0, "ABCD", "ABCD"},
    };
    for (const SCase& k : cases) {
        m.Clear();
        log.clear();
        CActingOverride a('A', &log), b('B', &log), c('C', &log), d('D', &log), late('L', &log);
        CListener plainC('C', &log);
        const EventDelegate cD = k.plainThird ? plainC.D() : c.D();
        ASSERT_TRUE(m.Subscribe("EVENT_VC", a.D()));
        ASSERT_TRUE(m.Subscribe("EVENT_VC", b.D()));
        ASSERT_TRUE(m.Subscribe("EVENT_VC", cD));
        ASSERT_TRUE(m.Subscribe("EVENT_VC", d.D()));
        if (k.acts == 'A')
            a.m_then = [&] {
                m.Unsubscribe("EVENT_VC", b.D());
                m.Subscribe("EVENT_VC", late.D());
            };
        if (k.acts == 'B')
            b.m_then = [&] { m.Unsubscribe("EVENT_VC", b.D()); };
        EXPECT_TRUE(m.Post(CEventName("EVENT_VC"), SEventArg{5, 0, 11}));
        EXPECT_EQ(Order(log), k.first) << k.name;
        a.m_then = nullptr;
        b.m_then = nullptr;
        log.clear();
        EXPECT_TRUE(m.Post(CEventName("EVENT_VC"), SEventArg{5, 0, 12}));
        EXPECT_EQ(Order(log), k.second) << k.name;
        for (const SCall& call : log) {
            EXPECT_EQ(call.kind, 5u);
            EXPECT_EQ(call.value, 12u);
        }
    }
}

TEST_F(EventTest, ThreadedListenerOfThePostingThreadWaitsForDispatch) {
    CListener t('T', &log);
    m.SubscribeEx("EVENT_Q", t.D(), self, 7);
    EXPECT_EQ(m.ListenerCount("EVENT_Q"), 1u) << "a threaded listener counts once";
    m.Post(CEventName("EVENT_Q"), SEventArg{1, 0, 42});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(m.QueuedCount("EVENT_Q"), 1u);
    m.Dispatch();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].context, 7u);
    EXPECT_EQ(log[0].value, 42u);
    m.Dispatch();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventTest, DispatchOrderAndOtherThreadsRecords) {
    CListener t('T', &log), other('O', &log);
    m.SubscribeEx("EVENT_Q", t.D(), self);
    for (uptr v : {uptr('A'), uptr('B'), uptr('C')})
        m.Post(CEventName("EVENT_Q"), SEventArg{0, 0, v});
    m.Dispatch();
    std::string order;
    for (const SCall& c : log)
        order += char(c.value);
    EXPECT_EQ(order, "ACB");

    log.clear();
    m.SubscribeEx("EVENT_Q", other.D(), self + 1000);  // a thread that never pumps
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    EXPECT_EQ(m.QueuedCount("EVENT_Q"), 2u);
    m.Dispatch();
    EXPECT_EQ(Order(log), "T");
    EXPECT_EQ(m.QueuedCount("EVENT_Q"), 1u);
}

TEST_F(EventTest, UnsubscribedThreadedListenerGetsNothingQueued) {
    CListener t('T', &log);
    m.SubscribeEx("EVENT_Q", t.D(), self);
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    m.Unsubscribe("EVENT_Q", t.D());
    EXPECT_EQ(m.QueuedCount("EVENT_Q"), 0u);
    m.Dispatch();
    EXPECT_TRUE(log.empty());
}

// A listener of several threaded ones leaves: the others still get their
// records, and none of the leaver's stay queued.
TEST_F(EventTest, OtherThreadedListenersKeepTheirRecordsWhenOneLeaves) {
    CListener t('T', &log), u('U', &log);
    m.SubscribeEx("EVENT_Q", u.D(), self);
    m.SubscribeEx("EVENT_Q", t.D(), self);
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    m.Unsubscribe("EVENT_Q", t.D());
    EXPECT_EQ(m.QueuedCount("EVENT_Q"), 2u);  // U's two, none of T's
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    m.Dispatch();
    EXPECT_EQ(Order(log), "UUU");
}

// An event with a threaded listener too: an immediate listener that removes
// a later one during the post still keeps it from being called, and the
// ones after it are still called.
TEST_F(EventTest, RemovalDuringAPostOfAnEventWithThreadedListeners) {
    CListener a('A', &log), b('B', &log), c('C', &log), t('T', &log);
    m.Subscribe("EVENT_MIX", a.D());
    m.Subscribe("EVENT_MIX", b.D());
    m.SubscribeEx("EVENT_MIX", t.D(), self);
    m.Subscribe("EVENT_MIX", c.D());
    a.m_then = [&](u32, u32, u32, uptr) { m.Unsubscribe("EVENT_MIX", b.D()); };
    EXPECT_TRUE(m.Post(CEventName("EVENT_MIX"), EventArgNone));
    EXPECT_EQ(Order(log), "AC");
    m.Dispatch();
    EXPECT_EQ(Order(log), "ACT");
}

// A lasting record reaches threaded listeners by its own address, even one
// no copy could be made of.
TEST_F(EventTest, LastingPayloadsReachThreadedListenersByTheirOwnAddress) {
    std::vector<uptr> values;
    struct SValue {
        std::vector<uptr>* values;
        void On(u32, u32, u32, uptr value) { values->push_back(value); }
    } v{&values};
    m.SubscribeEx("EVENT_L", EventDelegate(&v, &SValue::On), self);
    static u8 s_block[8] = {1, 2, 3};
    static CUnregisteredPayload s_odd;
    EXPECT_TRUE(m.Post(CEventName("EVENT_L"), SEventArg::Lasting(kEventArgBlock, s_block, sizeof s_block)));
    EXPECT_TRUE(m.Post(CEventName("EVENT_L"), SEventArg::Lasting(kEventArgPayload, &s_odd, 0)));
    m.Dispatch();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], reinterpret_cast<uptr>(s_block));
    EXPECT_EQ(values[1], reinterpret_cast<uptr>(static_cast<IObject*>(&s_odd)));
}

TEST_F(EventTest, PostDuringDispatchWaitsForTheNextDispatch) {
    CListener t('T', &log);
    t.m_then = [&](u32, u32, u32, uptr) { m.Post(CEventName("EVENT_Q"), EventArgNone); };
    m.SubscribeEx("EVENT_Q", t.D(), self);
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    m.Dispatch();
    EXPECT_EQ(log.size(), 1u);
    m.Dispatch();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventTest, ListenersMaySubscribeAndUnsubscribeDuringDispatch) {
    CListener t('T', &log), u('U', &log), fresh('F', &log);
    m.SubscribeEx("EVENT_Q", t.D(), self);
    m.SubscribeEx("EVENT_Q", u.D(), self);
    // T removes itself (the last threaded listener goes with U below), U,
    // and subscribes new names both ways.
    t.m_then = [&](u32, u32, u32, uptr) {
        m.Unsubscribe("EVENT_Q", t.D());
        m.Unsubscribe("EVENT_Q", u.D());
        m.SubscribeEx("EVENT_NEW", fresh.D(), self);
        m.Subscribe("EVENT_NEW2", fresh.D());
    };
    m.Post(CEventName("EVENT_Q"), EventArgNone);
    CDeadlockGuard guard("Dispatch");
    m.Dispatch();
    guard.Done();
    EXPECT_EQ(Order(log), "T");  // U was removed before its delivery
    m.Post(CEventName("EVENT_NEW"), EventArgNone);
    m.Dispatch();
    EXPECT_EQ(Order(log), "TF");
}

TEST_F(EventTest, NameBeyondTheTableIsRefusedAndOthersKeepWorking) {
    CListener a('A', &log);
    char name[32];
    for (u32 i = 0; i < EventManager::kMaxNames; ++i) {
        std::snprintf(name, sizeof(name), "EVENT_N%u", i);
        ASSERT_TRUE(m.Subscribe(name, a.D())) << i;
    }
    EXPECT_EQ(m.NameCount(), EventManager::kMaxNames);
    EXPECT_FALSE(m.Subscribe("EVENT_ONE_TOO_MANY", a.D()));
    EXPECT_FALSE(m.Subscribe("", a.D()));
    EXPECT_TRUE(m.Subscribe("EVENT_N5", a.D()));  // an existing name still takes listeners
    m.Post(CEventName("EVENT_N5"), EventArgNone);
    m.Post(CEventName("EVENT_N1023"), EventArgNone);
    m.Post(CEventName("EVENT_ONE_TOO_MANY"), EventArgNone);
    EXPECT_EQ(log.size(), 3u);
    m.Clear();
    EXPECT_EQ(m.NameCount(), 0u);
    EXPECT_TRUE(m.Subscribe("EVENT_ONE_TOO_MANY", a.D()));
}

TEST_F(EventTest, QueuedPayloadIsACopyThatOutlivesThePoster) {
    std::vector<std::pair<i32, std::string>> seen;
    std::vector<uptr> immediateValues;
    struct SReader {
        std::vector<std::pair<i32, std::string>>* seen;
        void On(u32, u32 kind, u32, uptr value) {
            auto* o = reinterpret_cast<IObject*>(value);
            ASSERT_TRUE(kind == 4 || kind == 5);
            ASSERT_TRUE(IsKindOf(o->GetTypeInfo(), HashName("CEventPayload")));
            auto* p = static_cast<CEventPayload*>(o);
            seen->push_back({p->score, p->text.c_str()});
        }
    } reader{&seen};
    struct SImmediate {
        std::vector<uptr>* values;
        void On(u32, u32, u32, uptr value) { values->push_back(value); }
    } immediate{&immediateValues};
    m.SubscribeEx("EVENT_SCORE", EventDelegate(&reader, &SReader::On), self);
    m.Subscribe("EVENT_SCORE", EventDelegate(&immediate, &SImmediate::On));

    uptr posted = 0;
    std::thread poster([&] {
        CEventPayload onStack;
        onStack.score = 1234;
        onStack.text = "from the poster's stack";
        posted = reinterpret_cast<uptr>(static_cast<IObject*>(&onStack));
        EXPECT_TRUE(m.Post(CEventName("EVENT_SCORE"), SEventArg::Payload(&onStack)));
        onStack.score = -1;  // changed and gone before the delivery
        onStack.text = "overwritten";
    });
    poster.join();
    ASSERT_EQ(immediateValues.size(), 1u);
    EXPECT_EQ(immediateValues[0], posted);  // immediate listeners see the original
    m.Dispatch();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 1234);
    EXPECT_EQ(seen[0].second, "from the poster's stack");
}

TEST_F(EventTest, QueuedWordIsCopiedAndUncopyablePayloadsAreRefused) {
    std::vector<u32> words;
    struct SWord {
        std::vector<u32>* words;
        void On(u32, u32 kind, u32, uptr value) {
            words->push_back(kind == 2 ? *reinterpret_cast<const u32*>(value) : 0xFFFFFFFFu);
        }
    } w{&words};
    CListener imm('I', &log);
    m.SubscribeEx("EVENT_W", EventDelegate(&w, &SWord::On), self);
    m.Subscribe("EVENT_W", imm.D());
    {
        u32 variable = 77;
        EXPECT_TRUE(m.Post(CEventName("EVENT_W"), SEventArg{2, 0, reinterpret_cast<uptr>(&variable)}));
        variable = 0;
    }
    u8 block[64] = {1, 2, 3};
    EXPECT_FALSE(m.PostKind3(CEventName("EVENT_W"), 0, reinterpret_cast<uptr>(block)));
    CUnregisteredPayload odd;
    EXPECT_FALSE(m.Post(CEventName("EVENT_W"), SEventArg::Payload(&odd, 5)));
    EXPECT_TRUE(m.PostKind4(CEventName("EVENT_W"), 0, 0));  // a null payload passes as it is
    EXPECT_EQ(log.size(), 4u);  // immediate listeners got every post
    m.Dispatch();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], 77u);
}

TEST_F(EventTest, PostsFromManyThreadsAllReachTheGameLoop) {
    std::atomic<u64> sum{0};
    std::atomic<u32> count{0};
    struct SSum {
        std::atomic<u64>* sum;
        std::atomic<u32>* count;
        void On(u32, u32, u32, uptr v) {
            *sum += v;
            ++*count;
        }
    } s{&sum, &count};
    CListener imm('I', &log);
    m.SubscribeEx("EVENT_MT", EventDelegate(&s, &SSum::On), self);
    constexpr int kThreads = 4, kPosts = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kPosts; ++i)
                m.Post(CEventName("EVENT_MT"), SEventArg{1, 0, uptr(t * kPosts + i)});
        });
    // Pump while they post, then once more.
    u32 pumps = 0;
    while (count.load() < kThreads * kPosts && pumps < 1000000) {
        m.Dispatch();
        ++pumps;
        if (pumps % 64 == 0)
            std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();
    m.Dispatch();
    u64 n = u64(kThreads) * kPosts;
    EXPECT_EQ(count.load(), n);
    EXPECT_EQ(sum.load(), n * (n + 1) / 2);
}

TEST(EventManagerBasics, SubscribeBeforeInitIsRefused) {
    EventManager m;
    int x = 0;
    struct S {
        int* x;
        void On(u32, u32, u32, uptr) { ++*x; }
    } s{&x};
    EXPECT_FALSE(m.Subscribe("EVENT_EARLY", EventDelegate(&s, &S::On)));
    EXPECT_TRUE(m.Post(CEventName("EVENT_EARLY"), EventArgNone));
    EXPECT_EQ(x, 0);
}

// Another thread keeps adding and removing the last threaded listener of a
// name while the pumping thread's listeners post that name.
TEST_F(EventTest, UnsubscribeOfLastThreadedListenerRacesDispatchWithoutDeadlock) {
    struct SPoster {
        EventManager* m;
        void On(u32, u32, u32, uptr) { m->Post(CEventName("EVENT_RACE_B"), EventArgNone); }
    } poster{&m};
    struct SSink {
        std::atomic<u32> n{0};
        void On(u32, u32, u32, uptr) { ++n; }
    } sink;
    m.SubscribeEx("EVENT_RACE_A", EventDelegate(&poster, &SPoster::On), self);
    std::atomic<bool> stop{false};
    CDeadlockGuard guard("Dispatch against Unsubscribe");
    std::thread churn([&] {
        while (!stop.load()) {
            m.SubscribeEx("EVENT_RACE_B", EventDelegate(&sink, &SSink::On), self);
            m.Subscribe("EVENT_RACE_B", EventDelegate(&sink, &SSink::On));
            m.Unsubscribe("EVENT_RACE_B", EventDelegate(&sink, &SSink::On));
        }
    });
    for (int i = 0; i < 20000; ++i) {
        m.Post(CEventName("EVENT_RACE_A"), EventArgNone);
        m.Dispatch();
    }
    stop = true;
    churn.join();
    guard.Done();
    m.Dispatch();
    EXPECT_EQ(m.QueuedCount("EVENT_RACE_A"), 0u);
}

// More listeners than a post keeps on its stack; the first one removes two
// of the others and subscribes a new one.
TEST_F(EventTest, RemovalDuringAPostOfManyListeners) {
    constexpr int kCount = 40;
    std::vector<std::unique_ptr<CListener>> ls;
    for (int i = 0; i < kCount; ++i)
        ls.push_back(std::make_unique<CListener>(char('0' + i), &log));
    for (auto& l : ls)
        ASSERT_TRUE(m.Subscribe("EVENT_MANY", l->D()));
    CListener late('~', &log);
    ls[0]->m_then = [&](u32, u32, u32, uptr) {
        m.Unsubscribe("EVENT_MANY", ls[5]->D());
        m.Unsubscribe("EVENT_MANY", ls[kCount - 1]->D());
        m.Subscribe("EVENT_MANY", late.D());
    };
    m.Post(CEventName("EVENT_MANY"), EventArgNone);
    std::string order = Order(log);
    EXPECT_EQ(order.size(), size_t(kCount - 2));
    for (int i = 0; i < kCount; ++i) {
        const size_t times = size_t(std::count(order.begin(), order.end(), char('0' + i)));
        EXPECT_EQ(times, i == 5 || i == kCount - 1 ? 0u : 1u) << i;
    }
    EXPECT_EQ(order.find('~'), std::string::npos);
}

// A listener posts the same event again; the inner post removes a listener
// that the outer post has not reached yet, and nobody is called twice by
// either post.
TEST_F(EventTest, NestedPostsOfOneEventSeeRemovalsOfEachOther) {
    CListener a('A', &log), b('B', &log), c('C', &log);
    m.Subscribe("EVENT_NEST", a.D());
    m.Subscribe("EVENT_NEST", b.D());
    m.Subscribe("EVENT_NEST", c.D());
    int depth = 0;
    a.m_then = [&](u32, u32, u32, uptr) {
        if (depth++ == 0)
            m.Post(CEventName("EVENT_NEST"), EventArgNone);
    };
    b.m_then = [&](u32, u32, u32, uptr) { m.Unsubscribe("EVENT_NEST", c.D()); };
    m.Post(CEventName("EVENT_NEST"), EventArgNone);
    // Outer A, inner A B (B removes C), outer B; C is gone for both.
    EXPECT_EQ(Order(log), "AABB");
}

// Removals made inside posts that began at different points: the inner post
// starts after the outer one's first removal, and each goes on with the
// listeners of its own start that are still there, each once.
TEST_F(EventTest, NestedPostsStartedBetweenRemovalsKeepToTheirOwnStart) {
    struct SCase {
        const char* name;
        bool innerRemovesC;  // E, called by the inner post, removes C
        bool innerAddsLate;  // ... and subscribes a late listener
        const char* order;
        const char* next;
    };
    // A removes B (E takes its place), then posts again: the inner post
    // starts with A E C D, the outer one goes on with C D E.
    const SCase cases[] = {
        {"inner post leaves the list", false, false, "A" "AECD" "CDE", "AECD"},
        // D takes C's place: the inner post calls it once, the outer too.
        {"inner post removes C", true, false, "A" "AED" "DE", "AED"},
        {"inner post removes C and adds L", true, true, "A" "AED" "DE", "AEDL"},
    };
    for (const SCase& k : cases) {
        m.Clear();
        log.clear();
        CListener a('A', &log), b('B', &log), c('C', &log), d('D', &log), e('E', &log), late('L', &log);
        for (CListener* l : {&a, &b, &c, &d, &e})
            ASSERT_TRUE(m.Subscribe("EVENT_NP", l->D()));
        int depth = 0;
        a.m_then = [&](u32, u32, u32, uptr) {
            if (depth++ != 0)
                return;
            m.Unsubscribe("EVENT_NP", b.D());
            m.Post(CEventName("EVENT_NP"), EventArgNone);
        };
        bool eActed = false;
        e.m_then = [&](u32, u32, u32, uptr) {
            if (eActed || !k.innerRemovesC)
                return;
            eActed = true;
            m.Unsubscribe("EVENT_NP", c.D());
            if (k.innerAddsLate)
                m.Subscribe("EVENT_NP", late.D());
        };
        m.Post(CEventName("EVENT_NP"), EventArgNone);
        EXPECT_EQ(Order(log), k.order) << k.name;
        a.m_then = nullptr;
        e.m_then = nullptr;
        log.clear();
        m.Post(CEventName("EVENT_NP"), EventArgNone);
        EXPECT_EQ(Order(log), k.next) << k.name;
    }
}

// The last listener of a post changes the list: the post ends as it would
// have, and the posts after it see the list as it now is, through both the
// plain and the virtual walk and again after a second change.
TEST_F(EventTest, TheLastListenerChangingTheListLeavesTheNextPostsTheNewList) {
    for (const bool virtualMembers : {false, true}) {
        m.Clear();
        log.clear();
        CListener pa('A', &log), pb('B', &log), pc('C', &log), late('L', &log);
        CActingOverride va('A', &log), vb('B', &log), vc('C', &log);
        const EventDelegate a = virtualMembers ? va.D() : pa.D();
        const EventDelegate b = virtualMembers ? vb.D() : pb.D();
        const EventDelegate c = virtualMembers ? vc.D() : pc.D();
        ASSERT_TRUE(m.Subscribe("EVENT_LAST", a));
        ASSERT_TRUE(m.Subscribe("EVENT_LAST", b));
        ASSERT_TRUE(m.Subscribe("EVENT_LAST", c));
        int round = 0;
        // C, last, removes A (C moves into its place) and subscribes L;
        // the next time it removes B.
        const auto act = [&] {
            ++round;
            if (round == 1) {
                m.Unsubscribe("EVENT_LAST", a);
                m.Subscribe("EVENT_LAST", late.D());
            } else if (round == 2) {
                m.Unsubscribe("EVENT_LAST", b);
            }
        };
        pc.m_then = [&](u32, u32, u32, uptr) { act(); };
        vc.m_then = act;
        m.Post(CEventName("EVENT_LAST"), SEventArg{1, 0, 7});
        EXPECT_EQ(Order(log), "ABC") << virtualMembers;
        log.clear();
        // C B L: C acts again (removes B) before B's turn.
        m.Post(CEventName("EVENT_LAST"), SEventArg{1, 0, 8});
        EXPECT_EQ(Order(log), "CL") << virtualMembers;
        log.clear();
        m.Post(CEventName("EVENT_LAST"), SEventArg{1, 0, 9});
        EXPECT_EQ(Order(log), "CL") << virtualMembers;
        for (const SCall& call : log)
            EXPECT_EQ(call.value, 9u);
    }
}

TEST_F(EventTest, ClearDuringAPostEndsIt) {
    CListener a('A', &log), b('B', &log);
    m.Subscribe("EVENT_X", a.D());
    m.Subscribe("EVENT_X", b.D());
    a.m_then = [&](u32, u32, u32, uptr) { m.Clear(); };
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(Order(log), "A");
    EXPECT_EQ(m.NameCount(), 0u);
}

namespace {
// Whether the thread sleeps in the kernel (on a lock, here), read from its
// /proc state.
bool ThreadSleeps(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", int(tid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof(line), f) != nullptr;
    std::fclose(f);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && close[1] == ' ' && close[2] == 'S';
}
}  // namespace

// A clear on another thread waits for a running post's listener to finish,
// and that listener may still subscribe (it takes the table): the clear
// holds no table lock while it waits.
TEST_F(EventTest, AListenerSubscribesWhileAClearOnAnotherThreadWaitsForIt) {
    CDeadlockGuard guard("a subscription during a clear");
    CListener a('A', &log), b('B', &log);
    std::atomic<bool> inListener{false};
    std::atomic<pid_t> clearer{0};
    a.m_then = [&](u32, u32, u32, uptr) {
        inListener = true;
        while (clearer.load() == 0) {
        }
        // Once the clearing thread sleeps it waits for this post to end.
        for (int i = 0; i < 5000 && !ThreadSleeps(clearer.load()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m.Subscribe("EVENT_DURING_CLEAR", b.D());
    };
    ASSERT_TRUE(m.Subscribe("EVENT_X", a.D()));
    std::thread other([&] {
        while (!inListener.load()) {
        }
        clearer = pid_t(gettid());
        m.Clear();
    });
    m.Post(CEventName("EVENT_X"), EventArgNone);
    other.join();
    guard.Done();
    EXPECT_EQ(Order(log), "A");
    // The subscription made during the clear stays; every other name is free.
    EXPECT_EQ(m.NameCount(), 1u);
    m.Post(CEventName("EVENT_DURING_CLEAR"), EventArgNone);
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(Order(log), "AB");
    char name[32];
    for (u32 i = 1; i < EventManager::kMaxNames; ++i) {
        std::snprintf(name, sizeof(name), "EVENT_N%u", i);
        ASSERT_TRUE(m.Subscribe(name, a.D())) << i;
    }
    EXPECT_FALSE(m.Subscribe("EVENT_ONE_TOO_MANY", a.D()));
}

// Posts of one event from several threads run their listener one at a time,
// and a thread that has to wait for another's post is woken: the listener
// stays inside long enough for the others to go to sleep on the lock.
TEST_F(EventTest, PostsOfOneEventFromManyThreadsAreSerialised) {
    struct SExclusive {
        std::atomic<int> inside{0};
        std::atomic<bool> overlap{false};
        u64 calls = 0;  // plain: only ever touched by one post at a time
        void On(u32, u32, u32, uptr) {
            if (inside.fetch_add(1) != 0)
                overlap = true;
            ++calls;
            if (calls % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // lets the others block
            inside.fetch_sub(1);
        }
    } s;
    ASSERT_TRUE(m.Subscribe("EVENT_SERIAL", EventDelegate(&s, &SExclusive::On)));
    constexpr int kThreads = 4, kPosts = 5000;
    CDeadlockGuard guard("Posts from many threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            const CEventName name("EVENT_SERIAL");
            for (int i = 0; i < kPosts; ++i)
                m.Post(name, EventArgNone);
        });
    // The table changes meanwhile (another name): the posts go on.
    CListener extra('E', &log);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(m.Subscribe("EVENT_SERIAL_OTHER", extra.D()));
        m.Unsubscribe("EVENT_SERIAL_OTHER", extra.D());
    }
    for (auto& t : threads)
        t.join();
    guard.Done();
    EXPECT_FALSE(s.overlap.load());
    EXPECT_EQ(s.calls, u64(kThreads) * kPosts);
}

// Posts over only immediate listeners take a shorter path than posts that
// also queue: a slot moves between them as threaded listeners come and go,
// including from inside a post.
TEST_F(EventTest, ThreadedListenersJoiningAndLeavingImmediateOnes) {
    CListener a('A', &log), b('B', &log), t('T', &log);
    m.Subscribe("EVENT_MIX", a.D());
    m.Subscribe("EVENT_MIX", b.D());
    bool joined = false;
    a.m_then = [&](u32, u32, u32, uptr) {
        if (!joined) m.SubscribeEx("EVENT_MIX", t.D(), self);
        joined = true;
    };
    m.Post(CEventName("EVENT_MIX"), EventArgNone);
    EXPECT_EQ(Order(log), "AB");
    EXPECT_EQ(m.QueuedCount("EVENT_MIX"), 0u);

    log.clear();
    m.Post(CEventName("EVENT_MIX"), SEventArg{1, 0, 9});
    EXPECT_EQ(Order(log), "AB");
    EXPECT_EQ(m.QueuedCount("EVENT_MIX"), 1u);
    m.Dispatch();
    EXPECT_EQ(Order(log), "ABT");

    log.clear();
    m.Unsubscribe("EVENT_MIX", t.D());
    m.Post(CEventName("EVENT_MIX"), EventArgNone);
    m.Dispatch();
    EXPECT_EQ(Order(log), "AB");
    EXPECT_EQ(m.QueuedCount("EVENT_MIX"), 0u);

    // An immediate listener removed by the one before it is not called.
    log.clear();
    a.m_then = [&](u32, u32, u32, uptr) { m.Unsubscribe("EVENT_MIX", b.D()); };
    m.Post(CEventName("EVENT_MIX"), EventArgNone);
    EXPECT_EQ(Order(log), "A");
}

// Subscriptions made during a post grow the listener array past its room:
// the post goes on over the listeners of its start, each once, in order.
TEST_F(EventTest, ListenersAddedDuringAPostThatMoveTheArrayAreNotCalledByIt) {
    CListener a('A', &log), b('B', &log), c('C', &log), late('L', &log);
    m.Subscribe("EVENT_X", a.D());
    m.Subscribe("EVENT_X", b.D());
    m.Subscribe("EVENT_X", c.D());
    b.m_then = [&](u32, u32, u32, uptr) {
        for (int i = 0; i < 40; ++i)
            m.Subscribe("EVENT_X", late.D());
    };
    m.Post(CEventName("EVENT_X"), SEventArg{1, 2, 3});
    EXPECT_EQ(Order(log), "ABC");
    EXPECT_EQ(log[2].value, 3u);
    b.m_then = nullptr;
    log.clear();
    m.Post(CEventName("EVENT_X"), EventArgNone);
    EXPECT_EQ(Order(log), "ABC" + std::string(40, 'L'));
}

// The delivery order of one pump follows the record moves: the first
// record, then the rest from the last back, whether the queue holds only
// this thread's records or also another thread's; and pumps in a row keep
// it (the queue's storage changes hands between them).
TEST_F(EventTest, DispatchOrderOfWholeAndSharedQueues) {
    struct SCase {
        const char* posts;
        bool otherThread;  // a second listener, of a thread that never pumps
        const char* delivered;
        u32 left;
    };
    const SCase cases[] = {
        {"A", false, "A", 0}, {"AB", false, "AB", 0}, {"ABCDE", false, "AEDCB", 0}, {"ABC", true, "ABC", 3},
        {"ABCD", true, "ABDC", 4},
    };
    for (const SCase& c : cases) {
        EventManager em;
        ASSERT_TRUE(em.Init(nullptr));
        std::vector<SCall> calls;
        CListener t('T', &calls), other('O', &calls);
        em.SubscribeEx("EVENT_Q", t.D(), self);
        if (c.otherThread)
            em.SubscribeEx("EVENT_Q", other.D(), self + 1000);
        // Another thread's records stay, and would change the next pump's order.
        const int rounds = c.otherThread ? 1 : 3;
        for (int round = 0; round < rounds; ++round) {
            calls.clear();
            for (const char* p = c.posts; *p; ++p)
                em.Post(CEventName("EVENT_Q"), SEventArg{0, 0, uptr(*p)});
            em.Dispatch();
            std::string order;
            for (const SCall& call : calls)
                order += char(call.value);
            EXPECT_EQ(order, c.delivered) << c.posts << " round " << round;
            EXPECT_EQ(em.QueuedCount("EVENT_Q"), c.left * u32(round + 1)) << c.posts;
        }
    }
}

#if !defined(__SANITIZE_THREAD__)
namespace {
// Run in a process of its own that has never had a second thread: the post
// takes its lock without atomics, and its listener starts a thread that
// posts the same event and sleeps on that lock. Leaving the lock must see
// the new thread and wake it.
[[noreturn]] void PostWhoseListenerStartsAWaiter() {
    alarm(60);  // a waiter never woken ends the child instead of hanging it
    if (!__libc_single_threaded)
        std::exit(4);
    EventManager em;
    if (!em.Init(nullptr))
        std::exit(2);
    std::atomic<int> calls{0};
    std::atomic<pid_t> waiter{0};
    std::thread other;
    std::vector<SCall> unused;
    CListener counted('A', &unused);
    counted.m_then = [&](u32, u32, u32, uptr) {
        if (calls.fetch_add(1) != 0)
            return;
        other = std::thread([&] {
            waiter = pid_t(gettid());
            em.Post(CEventName("EVENT_ONE"), EventArgNone);
        });
        while (waiter.load() == 0) {
        }
        for (int i = 0; i < 5000 && !ThreadSleeps(waiter.load()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!ThreadSleeps(waiter.load()))
            std::exit(5);
    };
    em.Subscribe("EVENT_ONE", counted.D());
    em.Post(CEventName("EVENT_ONE"), EventArgNone);
    other.join();
    // The lock works on as an ordinary one afterwards.
    std::thread([&] { em.Post(CEventName("EVENT_ONE"), EventArgNone); }).join();
    em.Post(CEventName("EVENT_ONE"), EventArgNone);
    std::exit(calls.load() == 4 ? 0 : 3);
}
}  // namespace

TEST(EventLockOneThread, APostTakenWithOneThreadWakesAThreadStartedUnderIt) {
    // The threadsafe style runs the statement in a freshly started copy of
    // this program, which has one thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PostWhoseListenerStartsAWaiter(), ::testing::ExitedWithCode(0), "");
}
#endif

#if defined(ENGINE_TSAN_LOCKS)
namespace {
// ThreadSanitizer follows an event's listener lock as a mutex: a listener
// that takes a mutex, against a thread that posts while holding it, is
// reported; a listener's nested post of its own event under that mutex
// re-enters the listener lock and is not.
enum class EPostUnderMutex { FromAnotherThread, NestedInTheListener };

[[noreturn]] void PostAndLockInBothOrders(EPostUnderMutex how) {
    EventManager em;
    if (!em.Init(nullptr))
        std::exit(2);
    CMutex mutex;
    std::vector<SCall> calls;
    CListener a('A', &calls);
    bool nested = false;
    a.m_then = [&](u32, u32, u32, uptr) {
        CScopedLock hold(mutex);
        if (how == EPostUnderMutex::NestedInTheListener && !nested) {
            nested = true;
            em.Post(CEventName("EVENT_L"), EventArgNone);
        }
    };
    em.Subscribe("EVENT_L", a.D());
    std::thread([&] { em.Post(CEventName("EVENT_L"), EventArgNone); }).join();
    if (how == EPostUnderMutex::FromAnotherThread)
        std::thread([&] {
            CScopedLock hold(mutex);
            em.Post(CEventName("EVENT_L"), EventArgNone);
        }).join();
    std::exit(calls.size() == 2 ? 0 : 3);
}

bool ReportedFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3; }
}  // namespace

TEST(EventLockOrder, TheThreadSanitizerSeesTheListenerLocksOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PostAndLockInBothOrders(EPostUnderMutex::FromAnotherThread), ReportedFailure, "lock-order-inversion");
    EXPECT_EXIT(PostAndLockInBothOrders(EPostUnderMutex::NestedInTheListener), ::testing::ExitedWithCode(0), "");
}
#endif
