// The SDK's memory hooks, reference counting, singleton clean-up and strings.
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/foundation/lk_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_allocations = 0;
int g_frees = 0;
void* CountingAllocate(size_t size) { ++g_allocations; return std::malloc(size); }
void CountingFree(void* pointer) { ++g_frees; std::free(pointer); }
// Not counted, so the tests can compare allocations with frees without growth in place disturbing
// the numbers.
void* CountingRealloc(void* pointer, size_t size) { return std::realloc(pointer, size); }

class HooksInstalled : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are shared by the whole process and have to start at zero for each test.
        g_allocations = g_frees = 0;
        lkSetMemoryHooks(CountingAllocate, CountingFree, CountingRealloc);
    }
    // Takes the counting hooks out again, so that later tests in the same process do not run
    // through them.
    void TearDown() override { lkSetMemoryHooks(nullptr, nullptr, nullptr); }
};

// Counts its own destruction in an int owned by the test. That int must outlive every Tracked, so
// the tests declare it before any reference.
struct Tracked : lkReferencable {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

TEST_F(HooksInstalled, ObjectsComeFromAndGoBackToTheHooks) {
    int deaths = 0;
    {
        lkReference<Tracked> first(new Tracked(&deaths));
        // A single allocation shows that the reference count lives inside the object and not in a
        // block of its own.
        EXPECT_EQ(1, g_allocations);
        EXPECT_EQ(1u, first->getReferenceCount());
        lkReference<Tracked> second = first;
        EXPECT_EQ(2u, first->getReferenceCount());
        second = nullptr;
        EXPECT_EQ(1u, first->getReferenceCount());
        EXPECT_EQ(0, deaths);
    }
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(1, g_frees);
}

TEST_F(HooksInstalled, ReplacingAReferenceReleasesTheOldObjectOnly) {
    int deaths = 0;
    lkReference<Tracked> holder(new Tracked(&deaths));
    lkReference<Tracked> other(new Tracked(&deaths));
    // The first object loses its only reference here and dies at once, while the second is now
    // held twice.
    holder = other;
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(2u, other->getReferenceCount());
    const lkReference<Tracked>& same = holder;
    holder = same;  // self-assignment keeps the count
    EXPECT_EQ(2u, other->getReferenceCount());
}

TEST(Referencable, CopyingAnObjectDoesNotCopyItsCount) {
    int deaths = 0;
    lkReference<Tracked> original(new Tracked(&deaths));
    // This copy lives on the stack and is never given to a reference. Its count starts at 0, since
    // nobody holds it, and the scope destroys it.
    Tracked copy(*original);
    EXPECT_EQ(0u, copy.getReferenceCount());
    EXPECT_EQ(1u, original->getReferenceCount());
}

// Powers of two come back unchanged and 0 stays 0. Above 0x80000000 the next power would be 2 to
// the 32nd, which does not fit in 32 bits, so the result is 0.
TEST(NextPowerOfTwo, Table) {
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const auto& [in, out] : cases) EXPECT_EQ(out, lkNextPowerOfTwo(in)) << in;
}

std::vector<int> g_order;
void CleanupA() { g_order.push_back(1); }
void CleanupB() { g_order.push_back(2); }
void CleanupC() { g_order.push_back(3); }

TEST(SingletonRegistry, CleansUpFromTheLastToTheFirstAndCanStartAgain) {
    g_order.clear();
    auto& registry = lkSingletonRegistry::getInstance();
    // Runs whatever earlier tests left in the registry. The order is then cleared again, because
    // those cleanups may have added to it.
    registry.shutdown();
    g_order.clear();
    // The same function may be registered more than once, and each entry is run. A B C A B
    // therefore comes back as B A C B A, or 2 1 3 2 1.
    for (auto cleanup : {CleanupA, CleanupB, CleanupC, CleanupA, CleanupB}) registry.registerCleanup(cleanup);
    registry.shutdown();
    EXPECT_EQ((std::vector<int>{2, 1, 3, 2, 1}), g_order);
    EXPECT_EQ(0u, registry.getCount());
    EXPECT_FALSE(registry.isTearingDown());
    registry.registerCleanup(CleanupC);
    EXPECT_EQ(1u, registry.getCount());
    // Empties the shared registry for the tests that follow.
    registry.shutdown();
}

void RegisterDuringTeardown() { lkSingletonRegistry::getInstance().registerCleanup(CleanupA); }

TEST(SingletonRegistryDeathTest, CreatingASingletonWhileTearingDownStops) {
    // The block runs in a child process, so stopping there leaves this process and its registry
    // untouched. The text must appear in what the child writes to its error output.
    EXPECT_DEATH(
        {
            lkSingletonRegistry::getInstance().registerCleanup(RegisterDuringTeardown);
            lkSingletonRegistry::getInstance().shutdown();
        },
        "during shutdown");
}

TEST(SdkString, CopiesShareTheTextAndCompareByContent) {
    lkString a("lobby");
    lkString b = a;
    EXPECT_EQ(a.getBuffer(), b.getBuffer());
    EXPECT_EQ(5u, b.getLength());
    // Only the first five characters are taken, which gives an equal text in a block of its own.
    // Equality therefore cannot rest on the pointers alone.
    lkString c("lobbyist", 5);
    EXPECT_NE(a.getBuffer(), c.getBuffer());
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == lkString("lobbz"));
    EXPECT_EQ(0u, lkString(nullptr).getLength());
    EXPECT_STREQ("", lkString().getBuffer());
}

TEST(SdkSnprintf, CutsAndReportsTheWholeLength) {
    char buffer[6];
    // The whole text "1.2.3:4" has 7 characters. The buffer holds 5 of them and the closing zero,
    // so a result not below the buffer's size means the text was cut.
    EXPECT_EQ(7, lkSnprintf(buffer, sizeof buffer, "%s:%u", "1.2.3", 4u));
    EXPECT_STREQ("1.2.3", buffer);
}

}  // namespace

namespace {

TEST(SdkString, CapacityGrowsInStepsOf64) {
    // The capacity includes the closing zero: 63 characters need 64 bytes and fit one step, 64
    // need 65 and take 128, and 1000 need 1001 and take 1024.
    const struct { size_t length; uint32_t capacity; } cases[] = {
        {1, 64}, {62, 64}, {63, 64}, {64, 128}, {127, 128}, {128, 192}, {1000, 1024}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        lkString s(text.c_str());
        EXPECT_EQ(c.capacity, s.getCapacity()) << c.length;
        EXPECT_EQ(c.length, s.getLength());
        lkString t;
        // Assignment must choose the same capacity as construction, so both ways are checked.
        t = text.c_str();
        EXPECT_EQ(c.capacity, t.getCapacity()) << c.length;
    }
}

TEST(SdkString, EmptyStringsShareOneBlock) {
    lkString a, b(""), c(nullptr), d("abc", 0);
    EXPECT_EQ(a.getBuffer(), b.getBuffer());
    EXPECT_EQ(a.getBuffer(), c.getBuffer());
    EXPECT_EQ(a.getBuffer(), d.getBuffer());
    // An empty text given to a string of its own keeps its block.
    lkString e("full");
    const char* block = e.getBuffer();
    e = "";
    EXPECT_EQ(block, e.getBuffer());
    EXPECT_EQ(0u, e.getLength());
    EXPECT_TRUE(e == "");
    // A shared one takes the empty block.
    lkString f = e;
    f = "";
    EXPECT_EQ(a.getBuffer(), f.getBuffer());
}

TEST(SdkString, AssigningATextToASharedStringLeavesTheOtherCopy) {
    lkString a("first");
    lkString b = a;
    // The block is shared with a, so b has to move to another one before the new text is written.
    b = "second";
    EXPECT_STREQ("first", a.getBuffer());
    EXPECT_STREQ("second", b.getBuffer());
    EXPECT_NE(a.getBuffer(), b.getBuffer());
    EXPECT_TRUE(a == "first");
    EXPECT_TRUE(b != "first");
}

TEST(SdkString, AnUnsharedBlockIsReusedWhileTheTextFits) {
    lkString s("lobby service");
    const char* block = s.getBuffer();
    s = "lobby";
    EXPECT_EQ(block, s.getBuffer());
    EXPECT_EQ(5u, s.getLength());
    EXPECT_STREQ("lobby", s.getBuffer());
    // Its own tail as the new text.
    s = s.getBuffer() + 2;
    EXPECT_STREQ("bby", s.getBuffer());
    EXPECT_EQ(block, s.getBuffer());
    const std::string longer(64, 'y');
    // 64 characters and the zero need 65 bytes, more than the old 64-byte block holds, so this
    // assignment has to take a larger one.
    s = longer.c_str();
    EXPECT_EQ(128u, s.getCapacity());
    EXPECT_TRUE(s == longer.c_str());
    const lkString& same = s;
    s = same;
    EXPECT_EQ(64u, s.getLength());
    EXPECT_EQ(128u, s.getCapacity());
}

struct Recorder : lkRunnable {
    // Written on the new thread and read by the test, hence atomic. It starts as false, so true
    // proves both that run was called and that its argument was null.
    std::atomic<bool> gotNull{false};
    void run(void* argument) override { gotNull.store(argument == nullptr); }
};

TEST(Thread, WithoutArgumentBytesTheBodyGetsNull) {
    Recorder body;
    auto* thread = new lkThread(&body, 0, 32768, 0);
    // The pointer is not null, but the length is 0, and it is the length that decides: the body
    // sees no argument.
    ASSERT_TRUE(thread->start("ignored", 0));
    // Joining before the flag is read makes sure that run has finished.
    EXPECT_TRUE(thread->join());
    EXPECT_TRUE(body.gotNull.load());
    thread->destroy();
}

TEST(Thread, AThreadWithoutARunnableDoesNotStart) {
    lkThread thread(nullptr, 0, 0, 0);
    EXPECT_FALSE(thread.start("x", 2));
    EXPECT_FALSE(thread.isRunning());
}

TEST(Semaphore, TheMaximumIsNotEnforced) {
    // Starts at 0 with a stated maximum of 1. Both releases are kept, so both waits return. If the
    // second release were lost, the second wait would find nothing to take.
    lkSemaphore semaphore(0, 1);
    ASSERT_TRUE(semaphore.isValid());
    EXPECT_TRUE(semaphore.release());
    EXPECT_TRUE(semaphore.release());
    EXPECT_TRUE(semaphore.wait());
    EXPECT_TRUE(semaphore.wait());
}

}  // namespace
