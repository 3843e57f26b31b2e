/*
 * Exercises three layers that build on each other: objects counted through Pointer, promises and
 * futures that share a heap cell, and privilege checks that wait on such a future. Counted objects
 * report their end to a counter that outlives them, and pools are asked for their live
 * allocations, so a lost or doubled release shows up as a wrong number. The privilege checks also
 * depend on a user registry and an optional privilege source, both set through static calls and
 * put back to null afterwards.
 */
#include "core/memory/mem.h"
#include "core/memory/system_pool.h"
#include "core/ref/async.h"
#include "core/ref/ref_counted.h"
#include "core/user/user_profile_registry.h"
#include "tests/support/one_user_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lives outside the counted object, so the numbers can still be read after it is freed. Destroy
// calls and destructor runs are kept apart because the last release must cause exactly one of
// each.
struct SCounter {
    int destroys = 0;
    int destructs = 0;
};

class CShared : public CRefCounted {
public:
    explicit CShared(SCounter& c) : m_c(c) {}
    ~CShared() override { ++m_c.destructs; }
    // Counts first and calls the base last: the base call ends in the destructor, after which m_c
    // can no longer be reached through this object.
    void Destroy() override {
        ++m_c.destroys;
        CRefCounted::Destroy();
    }
    SCounter& m_c;
};

// CRefCounted is not the first base: the free must still start at the
// object's beginning.
struct SPadding {
    virtual ~SPadding() = default;
    char pad[40] = {};
};
class CSecondBase : public SPadding, public CRefCounted {
public:
    explicit CSecondBase(SCounter& c) : m_c(c) {}
    ~CSecondBase() override { ++m_c.destructs; }
    SCounter& m_c;
};

TEST(Pointer, CountsReferencesAndDestroysOnTheLastRelease) {
    SCounter c;
    CShared* obj = new CShared(c);
    // A new object starts at 0, not 1; the first Pointer makes the count 1. Wrapping a plain new
    // in a Pointer therefore leaves no extra reference behind.
    EXPECT_EQ(obj->GetRefCount(), 0);
    {
        Pointer<CShared> a(obj);
        EXPECT_EQ(obj->GetRefCount(), 1);
        {
            Pointer<CShared> b(a);
            EXPECT_EQ(obj->GetRefCount(), 2);
            // In this and the next assignment the reference taken and the reference dropped cancel
            // out, so the count has to stay at 2 for a and b.
            b = b;  // self-assignment
            EXPECT_EQ(obj->GetRefCount(), 2);
            b = obj;  // same pointee
            EXPECT_EQ(obj->GetRefCount(), 2);
        }
        EXPECT_EQ(c.destroys, 0);
        EXPECT_EQ(obj->GetRefCount(), 1);
    }
    EXPECT_EQ(c.destroys, 1);
    EXPECT_EQ(c.destructs, 1);
}

TEST(Pointer, AssignmentMovesAndResetRelease) {
    SCounter c1, c2;
    Pointer<CShared> a(new CShared(c1));
    Pointer<CShared> b(new CShared(c2));
    a = b;  // the first object loses its only reference
    EXPECT_EQ(c1.destroys, 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    // A move hands over a's reference instead of adding one: a ends up empty and the count stays
    // at 2, now for m and b.
    Pointer<CShared> m(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(m->GetRefCount(), 2);
    // Here m and b point to the same object. m drops its own reference and takes over b's, so 2
    // becomes 1 and the object lives on.
    m = std::move(b);
    EXPECT_EQ(m->GetRefCount(), 1);
    EXPECT_TRUE(m == m.Get());
    Pointer<CRefCounted> base(m);  // converts to a base pointer
    EXPECT_EQ(m->GetRefCount(), 2);
    m.Reset();
    EXPECT_FALSE(m);
    EXPECT_EQ(c2.destroys, 0);
    // m.Reset() released one of two references, so the object was still alive. This drops the last
    // one, through a pointer to the base type, and Destroy must still reach the override in
    // CShared.
    base = nullptr;
    EXPECT_EQ(c2.destroys, 1);
}

TEST(Pointer, DestroyFreesTheWholeObjectThroughTheCurrentAllocator) {
    SCounter c;
    IAllocPool* pool = Mem::DefaultHeap();
    // Taken before the new, since the default heap may already hold other allocations; the test
    // compares against this number, not against 0.
    const size_t live = pool->GetLiveAllocations();
    auto* obj = new CSecondBase(c);
    EXPECT_TRUE(pool->Owns(obj));
    // Shows that the base part really sits at another address. If the two were equal, freeing from
    // the base address would pass unnoticed.
    EXPECT_NE(static_cast<void*>(static_cast<CRefCounted*>(obj)), static_cast<void*>(obj));
    {
        // The only reference is a base pointer, so its end has to run the full destructor and free
        // from the start of the object.
        Pointer<CRefCounted> p(obj);
    }
    EXPECT_EQ(c.destructs, 1);
    EXPECT_EQ(pool->GetLiveAllocations(), live);
}

TEST(Pointer, SharedAcrossThreadsDestroysOnce) {
    SCounter c;
    Pointer<CShared> root(new CShared(c));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([p = root] {
            for (int i = 0; i < 10000; ++i) {
                Pointer<CShared> copy(p);
                Pointer<CShared> other = copy;
            }
        });
    for (auto& t : threads)
        t.join();
    // Each closure held its own reference in p, and these went with their threads. After 4 x 10000
    // rounds of two copies each, only root's reference may remain; a count that was not atomic
    // could be off here.
    EXPECT_EQ(root->GetRefCount(), 1);
    root.Reset();
    EXPECT_EQ(c.destroys, 1);
}

// ------------------------------------------------------------- promises

TEST(AsyncPromise, FutureReceivesTheValueAndLetsTheCellGo) {
    CAsyncPromise promise;
    CAsyncFuture future;
    EXPECT_EQ(future.GetState(), u32(ASYNC_NONE));
    // GetFuture answers 1 when it has attached the future and 0 when that future is still waiting
    // on an earlier request, which stays untouched.
    EXPECT_EQ(promise.GetFuture(nullptr, future), 1u);
    EXPECT_EQ(future.GetState(), u32(ASYNC_PENDING));
    EXPECT_TRUE(future.HasCell());
    EXPECT_EQ(promise.GetFuture(nullptr, future), 0u);  // still pending
    future.Update();
    EXPECT_EQ(future.GetState(), u32(ASYNC_PENDING));
    promise.SetValue(42);
    // The future takes the result over only when it is updated: Update copies the value and
    // releases the cell, so later calls no longer need the promise.
    future.Update();
    EXPECT_EQ(future.GetState(), u32(ASYNC_VALUE));
    EXPECT_EQ(future.GetValue(), 42u);
    EXPECT_FALSE(future.HasCell());
    future.Update();  // answers from its copy
    EXPECT_EQ(future.GetValue(), 42u);
}

TEST(AsyncPromise, UnresolvedPromiseFailsItsFutures) {
    CAsyncFuture a, b;
    {
        // One promise serves both futures. It ends with the block without a value, and each future
        // learns of that at its next Update as a failure with code 0xFFFFFFFF.
        CAsyncPromise promise;
        promise.GetFuture(nullptr, a);
        promise.GetFuture(nullptr, b);
    }
    a.Update();
    b.Update();
    EXPECT_EQ(a.GetState(), u32(ASYNC_FAILED));
    EXPECT_EQ(a.GetErrorCode(), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetState(), u32(ASYNC_FAILED));
    EXPECT_FALSE(a.HasCell());
}

TEST(AsyncPromise, CellComesFromAndReturnsToTheGivenHeap) {
    // Declared outside both blocks so that it outlives the promises and futures whose cells it
    // provides.
    CSystemPool heap;
    {
        CAsyncFuture future;
        CAsyncPromise promise;
        promise.GetFuture(&heap, future);
        EXPECT_EQ(heap.GetLiveAllocations(), 1u);
        promise.SetValue(5);
        EXPECT_EQ(heap.GetLiveAllocations(), 1u);  // the future still holds it
        // The promise still exists at this point, so a count of 0 means it gave up its hold when
        // it set the value and the future's was the last one.
        future.Update();
        EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    }
    {
        // Declared in the opposite order to the block above, so the future is destroyed first,
        // while still pending. The cell must go back to the heap this way too.
        CAsyncPromise promise;
        CAsyncFuture future;
        promise.GetFuture(&heap, future);
    }
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
}

TEST(AsyncPromise, ValueSetOnAnotherThreadIsSeen) {
    CAsyncPromise promise;
    CAsyncFuture future;
    promise.GetFuture(nullptr, future);
    std::thread producer([&] { promise.SetValue(99); });
    producer.join();
    // The join has already ordered SetValue before this call, so a single Update must see the
    // value without polling.
    future.Update();
    EXPECT_EQ(future.GetState(), u32(ASYNC_VALUE));
    EXPECT_EQ(future.GetValue(), 99u);
}

// --------------------------------------------------------- privilege checks

class AsyncResult : public ::testing::Test {
protected:
    void SetUp() override { UserProfileRegistry::Set(&m_registry); }
    void TearDown() override { UserProfileRegistry::Set(nullptr); }
    static constexpr u32 kUser = 7;
    COneUserRegistry m_registry{kUser};
};

TEST_F(AsyncResult, KnownUserIsGrantedFullPrivilegeOnFirstPoll) {
    const u32 user = kUser;
    for (u32 kind : {1u, 4u, 8u, 16u}) {
        SCOPED_TRACE(kind);
        CAsyncResult result(kind, user);
        EXPECT_EQ(result.GetValue(), 2u);  // no value yet
        // A marker that shows whether Poll wrote the flag: a grant sets it to 0, while a refusal,
        // as for the unknown user below, leaves 0xAA in place.
        u8 flag = 0xAA;
        EXPECT_EQ(result.Poll(&flag), u32(CAsyncResult::POLL_GRANTED));
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(result.GetValue(), 1u);
        EXPECT_EQ(result.GetErrorCode(), 0u);
        EXPECT_STREQ(result.GetErrorTextId(), "STR_QBTV_AVAILABLE_PRIVILEGE_FULL");
        EXPECT_EQ(result.Poll(), u32(CAsyncResult::POLL_GRANTED));  // the same again
        EXPECT_STREQ(result.GetErrorTextId(), "STR_QBTV_AVAILABLE_PRIVILEGE_FULL");
    }
    // The promise went back to the user's pool.
    EXPECT_EQ(m_registry.m_pool.GetLiveAllocations(), 0u);
}

// The platform's answer comes later through the installed source; a source
// that cannot ask leaves the check refused.
class CLaterPrivileges final : public IPrivilegeSource {
public:
    bool Request(u32 kind, u32, CAsyncFuture& future) override {
        kinds.push_back(kind);
        if (!canAsk) return false;
        return promise.GetFuture(nullptr, future) == 1;
    }
    CAsyncPromise promise;
    std::vector<u32> kinds;
    bool canAsk = true;
};

TEST_F(AsyncResult, AnInstalledSourceAnswersLaterOrRefusesWhenItCannotAsk) {
    const struct {
        const char* what;
        bool canAsk;
        bool answer;
        u32 value;
        u32 poll;
    } cases[] = {
        {"granted later", true, true, 1, CAsyncResult::POLL_GRANTED},
        {"limited is not enough for kind 8", true, true, 0, CAsyncResult::POLL_REFUSED},
        {"the source went without answering", true, false, 0, CAsyncResult::POLL_REFUSED},
        {"the source cannot ask", false, false, 0, CAsyncResult::POLL_REFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<CLaterPrivileges>();
        source->canAsk = c.canAsk;
        CAsyncResult::SetPrivilegeSource(source.get());
        CAsyncResult result(8, kUser);
        // The source is asked while the check is constructed, so it can be removed right after.
        // The answer still arrives, because the future is already tied to the promise.
        CAsyncResult::SetPrivilegeSource(nullptr);
        EXPECT_EQ(source->kinds, std::vector<u32>({8u}));
        if (c.canAsk) {
            EXPECT_EQ(result.Poll(), u32(CAsyncResult::POLL_PENDING));
        }
        // For kind 8 the value decides: 1 is a grant, while 0, the limited privilege, is a refusal
        // even though the promise was properly answered.
        if (c.answer) source->promise.SetValue(c.value);
        source.reset();  // an unanswered promise fails its check
        EXPECT_EQ(result.Poll(), c.poll);
        EXPECT_EQ(result.Poll(), c.poll) << "the answer stays";
    }
    // Without a source a known user is answered at once again.
    CAsyncResult result(8, kUser);
    EXPECT_EQ(result.Poll(), u32(CAsyncResult::POLL_GRANTED));
}

TEST_F(AsyncResult, UnknownUserIsRefusedAtOnce) {
    const u32 stranger = 12;
    auto* result = static_cast<CAsyncResult*>(Mem::AllocDefault(sizeof(CAsyncResult)));
    // The thunk constructs the object in storage allocated beforehand. Cleaning up therefore takes
    // two steps in this order: the explicit destructor call, then Mem::Free.
    CAsyncResult::CAsyncResultThunk(result, 1, stranger);
    u8 flag = 0xAA;
    EXPECT_EQ(result->Poll(&flag), u32(CAsyncResult::POLL_REFUSED));
    EXPECT_EQ(flag, 0xAA);
    EXPECT_STREQ(result->GetErrorTextId(), CAsyncResult::kDefaultTextId);
    EXPECT_STREQ(result->GetErrorTextId(), "STR_QBTV_NOT_AVAILABLE_UNKNOWN");
    EXPECT_EQ(result->Poll(), u32(CAsyncResult::POLL_REFUSED));
    result->~CAsyncResult();
    Mem::Free(result);
}

// For kinds 1, 16 and 32 the limited value 0 is enough; kinds 2, 4 and 8 need the full value 1.
// Kind 3 is refused even with 1, so a kind is compared as a whole and not bit by bit.
TEST(AsyncResultRules, GrantDependsOnKindAndValue) {
    struct SCase {
        u32 kind;
        u32 value;
        bool granted;
    };
    const SCase cases[] = {
        {1, 0, true},  {1, 1, true},  {1, 2, false},  {16, 0, true}, {16, 1, true}, {32, 0, true},
        {32, 3, false}, {2, 0, false}, {2, 1, true},  {4, 0, false}, {4, 1, true},  {8, 0, false},
        {8, 1, true},  {8, 6, false}, {3, 1, false},  {64, 1, false}, {0, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.value));
        EXPECT_EQ(CAsyncResult::IsGranted(c.kind, c.value), c.granted);
    }
}

TEST(AsyncResultRules, TextKeysByValue) {
    // The position is the value: 0 is limited, 1 is full, and 2 to 6 name reasons for not being
    // available. Values from 7 on have no text and give null, so callers need a fallback.
    const char* const expected[] = {
        "STR_QBTV_AVAILABLE_PRIVILEGE_LIMITED",      "STR_QBTV_AVAILABLE_PRIVILEGE_FULL",
        "STR_QBTV_NOT_AVAILABLE_RESTRICTED_UNKNOWN", "STR_QBTV_NOT_AVAILABLE_AGE",
        "STR_QBTV_NOT_AVAILABLE_GAME_UPDATE",        "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE",
        "STR_QBTV_NOT_AVAILABLE_ONLINE_SESSIONS",
    };
    for (u32 v = 0; v < 7; ++v)
        EXPECT_STREQ(CAsyncResult::TextIdForValue(v), expected[v]);
    EXPECT_EQ(CAsyncResult::TextIdForValue(7), nullptr);
    EXPECT_EQ(CAsyncResult::TextIdForValue(0xFFFFFFFFu), nullptr);
}

}  // namespace
