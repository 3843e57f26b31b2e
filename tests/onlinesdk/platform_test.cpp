// The SDK's platform layer: the device identifier, the random source and
// generators, the clocks and the stopwatch, mutexes, semaphores and threads.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/foundation/lk_thread.h"
#include "online/sdk/platform/lk_platform.h"
#include "platform/device_id.h"
#include "shell/platform_queries.h"

#include "core/string/string.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// ---- Device identifier ---------------------------------------------------

class DeviceIdFile : public ::testing::Test {
protected:
    // The directory name joins the process id and the running test's name, so parallel runs and
    // this fixture's two tests each work on a machine-id file of their own.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("lk_device_id_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The output stream is a temporary, so it is flushed and closed at the end of its statement
    // and the reader finds the whole text. Opening truncates the file, so a short case such as
    // "abc" keeps no tail of the longer text written before it.
    std::string Write(const std::string& text) {
        std::string path = (m_dir / "machine-id").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(DeviceIdFile, ReadsTheHexDigitsOfTheFileInOrder) {
    struct Case {
        const char* text;
        uint8_t bytes[16];
    } cases[] = {
        {"0123456789abcdef0011223344556677\n",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
        // Dashes and upper-case letters are no digits of the file's form.
        {"ff-ee\nDD0a", {0xFF, 0xEE, 0x0A}},
        // An odd digit fills the high half of its byte; the rest is zeros.
        {"abc", {0xAB, 0xC0}},
        // Only the first 32 digits count.
        {"1111111111111111111111111111111122", {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                0x11, 0x11, 0x11, 0x11, 0x11}},
        {"", {}},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        // The output is filled with 0x5A first, because many expected bytes are zero: for "abc"
        // the reader must write fourteen zeros after AB C0, and bytes it left alone would show as
        // 5A.
        std::memset(out, 0x5A, sizeof(out));
        // The string returned by Write lives until the end of this full expression, which keeps
        // the pointer from c_str() valid during the call.
        Platform::ReadDeviceIdentifier(Write(c.text).c_str(), out);
        EXPECT_EQ(0, std::memcmp(out, c.bytes, 16)) << c.text;
    }
}

TEST_F(DeviceIdFile, AMissingFileGivesZeros) {
    uint8_t out[16];
    std::memset(out, 0x5A, sizeof(out));
    // The directory exists and the file does not, so opening fails; the 0x5A fill must still be
    // replaced by zeros, not left as it was.
    Platform::ReadDeviceIdentifier((m_dir / "absent").c_str(), out);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(0, std::memcmp(out, zeros, 16));
}

TEST(DeviceId, TheSdkAndTheShellShowTheSameMachineId) {
    // This buffer is left uninitialised, so the comparison below holds only if the call fills all
    // 16 bytes.
    uint8_t fromPlatform[16];
    Platform::GetDeviceIdentifier(fromPlatform);
    uint8_t fromSdk[16] = {};
    EXPECT_EQ(lkPlatform::getDeviceId(fromSdk, sizeof(fromSdk)), 16u);
    EXPECT_EQ(0, std::memcmp(fromPlatform, fromSdk, 16));

    // The shell's text is the file's lower-case digits, upper-cased, padded
    // with zeros and grouped 8-4-4-4-12, as it always was.
    std::string hex;
    if (FILE* f = std::fopen("/etc/machine-id", "rb")) {
        int ch;
        // The size is tested before the read, so the loop ends at the 32nd digit or the end of the
        // file, whichever comes first.
        while (hex.size() < 32 && (ch = std::fgetc(f)) != EOF)
            if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) hex += char(std::toupper(ch));
        std::fclose(f);
    }
    // Pads a short text and leaves a full one alone. Without the file the text is 32 zeros, and
    // the expected identifier is then made of zero groups.
    hex.resize(32, '0');
    std::string expected = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                           hex.substr(16, 4) + "-" + hex.substr(20, 12);
    CFixedString<64> text;
    Platform::GetVendorId(text);
    EXPECT_STREQ(text.c_str(), expected.c_str());
}

TEST(DeviceId, ABufferTooSmallOrMissingIsLeftAlone) {
    uint8_t small[16];
    std::memset(small, 0xA5, sizeof(small));
    // 15 is one byte short. The return value is the size needed, 16, not the count written, so a
    // caller learns it from a refused call and from one with a null buffer as well.
    EXPECT_EQ(lkPlatform::getDeviceId(small, 15), 16u);
    for (uint8_t b : small) EXPECT_EQ(b, 0xA5);
    EXPECT_EQ(lkPlatform::getDeviceId(nullptr, 16), 16u);
}

// ---- Random numbers ------------------------------------------------------

TEST(RandomSource, FillsTheRequestedBytes) {
    uint8_t a[64] = {}, b[64] = {};
    EXPECT_EQ(lkPlatform::getRandomBytes(a, sizeof(a)), 64);
    EXPECT_EQ(lkPlatform::getRandomBytes(b, sizeof(b)), 64);
    // 512 random bits repeated, or all zero, means no source at all.
    EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
    const uint8_t zeros[64] = {};
    EXPECT_NE(0, std::memcmp(a, zeros, sizeof(a)));
}

TEST(RandomSource, TheSingletonOutlivesARegistryShutdownByBeingMadeAgain) {
    lkRandom& first = lkRandom::getInstance();
    EXPECT_EQ(&first, &lkRandom::getInstance());
    std::set<uint64_t> seen;
    // Each entry joins two 32-bit draws, one from each method, into 64 bits. The shift binds
    // tighter than the |, so the first draw fills the high half.
    for (int i = 0; i < 8; ++i) seen.insert(uint64_t(first.nextUInt32()) << 32 | first.getU32());
    // At least seven of the eight values must differ, which tolerates a single repeat.
    EXPECT_GT(seen.size(), 6u);

    lkSingletonRegistry& registry = lkSingletonRegistry::getInstance();
    // The shutdown empties the registry, so the reference taken above must not be used from here
    // on; the next getInstance registers a new instance, which brings the count to 1.
    registry.shutdown();
    EXPECT_EQ(registry.getCount(), 0u);
    lkRandom& again = lkRandom::getInstance();
    EXPECT_EQ(registry.getCount(), 1u);
    EXPECT_NE(again.nextUInt64(), again.nextUInt64());
    // Leaves the registry empty for whichever test runs next in this process.
    registry.shutdown();
}

TEST(PseudoRandom, FollowsTheMinimalStandardSequence) {
    // Park and Miller's published check: from seed 1, the 10,000th value.
    lkPseudoRandom generator(1);
    // Each value is the last one times 16807, modulo 2147483647. From 1 that gives 16807, then
    // 16807 * 16807 = 282475249, still under the modulus; the third product is reduced for the
    // first time, to 1622650073.
    EXPECT_EQ(generator.next(), 16807u);
    EXPECT_EQ(generator.next(), 282475249u);
    EXPECT_EQ(generator.next(), 1622650073u);
    uint32_t value = 0;
    // Three values are already drawn, so counting from 3 makes 9997 more draws and leaves the
    // 10,000th in value.
    for (int i = 3; i < 10000; ++i) value = generator.next();
    EXPECT_EQ(value, 1043618065u);
}

TEST(PseudoRandom, EverySeedStaysInTheGeneratorsRange) {
    // The effective seed is the given one modulo 2147483647, with 0 replaced by 12195257. So
    // 2147483648 becomes 1, and 0xFFFFFFFF, which is twice the modulus plus 1, becomes 1 too. The
    // largest seed kept as it stands is 2147483646.
    struct Case {
        uint32_t seed;
        uint32_t effective;
    } cases[] = {
        {0, 12195257u},
        // The modulus itself would repeat 0 for ever.
        {2147483647u, 12195257u},
        {2147483648u, 1u},
        {0xFFFFFFFFu, 1u},
        {2147483646u, 2147483646u},
    };
    for (const Case& c : cases) {
        lkPseudoRandom generator(c.seed);
        EXPECT_EQ(generator.getSeed(), c.effective) << c.seed;
        for (int i = 0; i < 1000; ++i) {
            uint32_t v = generator.next();
            // ASSERT ends the test at the first value out of range, where EXPECT could report a
            // thousand of them for one seed.
            ASSERT_GE(v, 1u) << c.seed;
            ASSERT_LE(v, 2147483646u) << c.seed;
        }
    }
    // The default seed is not known beforehand, so just its range can be checked.
    lkPseudoRandom fromClock;
    EXPECT_GE(fromClock.getSeed(), 1u);
    EXPECT_LE(fromClock.getSeed(), 2147483646u);
}

// ---- Clocks --------------------------------------------------------------

TEST(Clock, ElapsedTimesAreNeverNegative) {
    // Times are signed microseconds and only their difference counts, so a negative start is fine:
    // -500000 to 500000 is one second. An end before its start gives 0.
    struct Seconds {
        int64_t start, end;
        float expected;
    } seconds[] = {
        {0, 1500000, 1.5f}, {1000, 1000, 0.0f}, {2000000, 1000000, 0.0f}, {-500000, 500000, 1.0f},
    };
    for (const Seconds& c : seconds) EXPECT_FLOAT_EQ(lkPlatform::getElapsedSeconds(c.start, c.end), c.expected);

    // Milliseconds are cut to whole seconds, not rounded: 3999 - 1000 = 2999 gives 2. For 5000 to
    // 4999 a plain unsigned subtraction would wrap to 4294967295 and give 4294967 seconds, so the
    // order has to be checked before subtracting.
    struct Whole {
        uint32_t start, end, expected;
    } whole[] = {
        {1000, 3999, 2}, {1000, 4000, 3}, {5000, 4999, 0}, {0, 999, 0}, {0, 0xFFFFFFFFu, 4294967},
    };
    for (const Whole& c : whole)
        EXPECT_EQ(lkPlatform::getElapsedWholeSeconds(c.start, c.end), c.expected) << c.start << " " << c.end;
}

TEST(Clock, TheClocksReadTheWallClock) {
    timeval before;
    // The two gettimeofday readings bracket both SDK clocks, so the test needs no fixed tolerance
    // for how long the calls take.
    gettimeofday(&before, nullptr);
    int64_t micro = lkPlatform::getMicroseconds();
    uint32_t milli = lkPlatform::getMilliseconds();
    timeval after;
    gettimeofday(&after, nullptr);
    const int64_t low = int64_t(before.tv_sec) * 1000000 + before.tv_usec;
    const int64_t high = int64_t(after.tv_sec) * 1000000 + after.tv_usec;
    EXPECT_GE(micro, low);
    EXPECT_LE(micro, high);
    // The millisecond clock is the same clock, cut to 32 bits.
    EXPECT_LE(uint32_t(milli - uint32_t(uint64_t(low) / 1000)), uint32_t((high - low) / 1000 + 1));
}

TEST(Clock, SleepingLastsAtLeastTheTimeAsked) {
    int64_t start = lkPlatform::getMicroseconds();
    lkPlatform::sleepMilliseconds(15);
    EXPECT_GE(lkPlatform::getMicroseconds() - start, 15000);
}

TEST(Stopwatch, ReadsZeroUntilStartedAndAfterAReset) {
    lkStopwatch watch;
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(watch.getElapsedTimeInSeconds(), 0.0f);
    watch.start();
    EXPECT_TRUE(watch.isRunning());
    // This is read after start(), so it lies slightly later than the watch's own start. The 0.001
    // allowed in the upper bound covers that gap and the rounding to float.
    int64_t startedBy = lkPlatform::getMicroseconds();
    lkPlatform::sleepMilliseconds(5);
    float elapsed = watch.getElapsedTimeInSeconds();
    EXPECT_GE(elapsed, 0.005f);
    EXPECT_LE(elapsed, float(lkPlatform::getMicroseconds() - startedBy) / 1e6f + 0.001f);
    watch.reset();
    EXPECT_EQ(watch.getElapsedTimeInSeconds(), 0.0f);
}

// ---- Mutexes, semaphores, threads -----------------------------------------

TEST(Mutex, TheHoldingThreadMayLockAgain) {
    lkMutex mutex;
    ASSERT_TRUE(mutex.lock());
    // A mutex that is not recursive would fail or block at this second lock. Each lock needs an
    // unlock of its own, or the second thread below would wait in run() and the join would not
    // return.
    ASSERT_TRUE(mutex.lock());
    EXPECT_TRUE(mutex.unlock());
    EXPECT_TRUE(mutex.unlock());
    // Unlocked for good: a second thread gets it.
    struct Locker : lkRunnable {
        lkMutex* mutex;
        bool locked = false;
        void run(void*) override {
            locked = mutex->lock();
            mutex->unlock();
        }
    } locker;
    locker.mutex = &mutex;
    lkThread thread(&locker, 0, 0, 0);
    ASSERT_TRUE(thread.start(nullptr, 0));
    EXPECT_TRUE(thread.join());
    EXPECT_TRUE(locker.locked);
}

struct Counter : lkRunnable {
    lkMutex* mutex = nullptr;
    long* total = nullptr;
    void run(void*) override {
        for (int i = 0; i < 20000; ++i) {
            // The increment is a read, an addition and a write. Without the lock two threads could
            // read the same value, and one of the increments would be lost.
            mutex->lock();
            ++*total;
            mutex->unlock();
        }
    }
};

TEST(Mutex, KeepsTwoThreadsApart) {
    lkMutex mutex;
    long total = 0;
    Counter a, b;
    a.mutex = b.mutex = &mutex;
    a.total = b.total = &total;
    lkThread first(&a, 0, 0, 0), second(&b, 0, 0, 0);
    ASSERT_TRUE(first.start(nullptr, 0));
    ASSERT_TRUE(second.start(nullptr, 0));
    // Both joins come before the total is read, and before the mutex and total on this stack frame
    // go out of use.
    first.join();
    second.join();
    EXPECT_EQ(total, 40000);
}

// Waits on a semaphore, then records what it was given.
struct Gated : lkRunnable {
    lkSemaphore gate{0};
    lkSemaphore started{0};
    std::string seen;
    // Starts as true, so a false seen by the test can come only from run().
    bool stopSeen = true;
    std::atomic<bool> finished{false};
    void run(void* argument) override {
        stopSeen = isStopRequested();
        // Releasing started tells the test that the body is running, and the wait on gate then
        // holds it there. Between the two the test can act on a thread whose state it knows.
        started.release();
        gate.wait();
        seen = static_cast<const char*>(argument);
        finished.store(true);
    }
};

TEST(Thread, RunsOnItsOwnCopyOfTheArgument) {
    Gated body;
    // The stop is requested before the start, and the body must still see none: starting clears
    // the request.
    body.stop();
    lkThread thread(&body, 0, 0, 0);
    char text[] = "first";
    ASSERT_TRUE(thread.start(text, sizeof(text)));
    EXPECT_FALSE(thread.start(text, sizeof(text)));
    // The caller's array changes while the body is held at the gate, before it reads its argument.
    // Only a copy made by start() can still say "first".
    std::memcpy(text, "later", sizeof(text));
    body.started.wait();
    EXPECT_TRUE(thread.isRunning());
    body.gate.release();
    EXPECT_TRUE(thread.join());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(body.seen, "first");
    EXPECT_FALSE(body.stopSeen);
    // Joined, it can run again.
    ASSERT_TRUE(thread.start("again", 6));
    // The first run used up the gate's one release, so the second run needs another.
    body.gate.release();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(body.seen, "again");
}

TEST(Thread, DestroyingAStartedThreadWaitsForItsBody) {
    Gated body;
    {
        auto* thread = new lkThread(&body, 0, 0, 0);
        ASSERT_TRUE(thread->start("kept", 5));
        body.started.wait();
        // The gate must open before the delete: the destructor waits for the body, and a body
        // still held there would keep it waiting for ever.
        body.gate.release();
        delete thread;
    }
    // Nothing joined the thread explicitly, so a true flag here shows that the destructor waited.
    EXPECT_TRUE(body.finished.load());
    EXPECT_EQ(body.seen, "kept");
}

TEST(Thread, CancelEndsABlockedThread) {
    struct Blocked : lkRunnable {
        lkSemaphore started{0};
        // Nobody releases this semaphore, so the cancellation is the one way out of the wait.
        // Before the start there is no thread to cancel, and cancel() returns false.
        lkSemaphore never{0};
        void run(void*) override {
            started.release();
            never.wait();
        }
    } body;
    lkThread thread(&body, 0, 0, 0);
    EXPECT_FALSE(thread.cancel());
    ASSERT_TRUE(thread.start(nullptr, 0));
    body.started.wait();
    EXPECT_TRUE(thread.cancel());
    thread.join();
    EXPECT_FALSE(thread.isRunning());
}

// Freed memory is overwritten, so that a read after the free shows.
void* PlainAllocate(size_t size) { return std::malloc(size); }
void ScribblingFree(void* pointer) {
    // The usable size may exceed the size asked for, so the whole block is overwritten. The null
    // test is needed for memset; free accepts null by itself.
    if (pointer) std::memset(pointer, 0xDD, malloc_usable_size(pointer));
    std::free(pointer);
}
void* PlainReallocate(void* pointer, size_t size) { return std::realloc(pointer, size); }

TEST(Thread, ACancelledThreadKeepsItsArgumentUntilTheJoin) {
    // The body holds off cancellation while it still reads its argument.
    struct Deferring : lkRunnable {
        lkSemaphore started{0};
        lkSemaphore gate{0};
        std::string seen;
        // The frame unwound by the cancellation keeps no local of its own:
        // AddressSanitizer cannot follow a cancellation's unwinding.
        __attribute__((noinline)) static void allowCancel(bool allow) {
            int old = 0;
            pthread_setcancelstate(allow ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, &old);
        }
        __attribute__((noinline)) void record(const void* argument) { seen = static_cast<const char*>(argument); }
        void run(void* argument) override {
            // With cancellation disabled, the request made by the test stays pending. It takes
            // effect at pthread_testcancel, after record() has read the argument; a copy freed at
            // the moment of cancel() would read as 0xDD bytes by then.
            allowCancel(false);
            started.release();
            gate.wait();
            record(argument);
            allowCancel(true);
            pthread_testcancel();
        }
    } body;
    // The hooks go in before the thread exists and come out after the inner block has destroyed
    // it, so an argument allocated through them is freed through them too.
    lkSetMemoryHooks(PlainAllocate, ScribblingFree, PlainReallocate);
    {
        lkThread thread(&body, 0, 0, 0);
        ASSERT_TRUE(thread.start("payload", 8));
        body.started.wait();
        EXPECT_TRUE(thread.cancel());
        body.gate.release();
        thread.join();
    }
    lkSetMemoryHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(body.seen, "payload");
}

TEST(Semaphore, CountsItsReleases) {
    lkSemaphore semaphore(2);
    ASSERT_TRUE(semaphore.isValid());
    // Two waits use up the initial count of 2, and one release pays for exactly one more. An
    // initial count of 0xFFFFFFFF is refused with null.
    EXPECT_TRUE(semaphore.wait());
    EXPECT_TRUE(semaphore.wait());
    EXPECT_TRUE(semaphore.release());
    EXPECT_TRUE(semaphore.wait());
    EXPECT_EQ(lkPlatform::semaphoreCreate(0xFFFFFFFFu), nullptr);
}

}  // namespace
