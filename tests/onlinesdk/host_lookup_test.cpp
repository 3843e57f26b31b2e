// The host lookup: the platform resolver, and the asynchronous lookup
// with its thread, its polling and its time-out.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_thread.h"
#include "online/sdk/net/startup/lk_get_host_by_name.h"
#include "online/sdk/platform/lk_platform.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

// RFC 6761: names under .invalid never resolve.
constexpr const char* kUnknownName = "no-such-host.invalid";

bool IsLoopback(const lkInetAddr& a) {
    lkInetAddr v4, v6;
    lkPlatform::inetAddrFromText(v4, LK_AF_INET, "127.0.0.1");
    lkPlatform::inetAddrFromText(v6, LK_AF_INET6, "::1");
    return a == v4 || a == v6;
}

// Polls the lookup as the frame loop does, until it leaves the pending state.
uint32_t Settle(lkGetHostByName& lookup) {
    lkStopwatch guard;
    guard.start();
    while (lookup.getStatus() == LK_GETHOSTBYNAME_PENDING && guard.getElapsedTimeInSeconds() < 30.0f) {
        lookup.pump();
        sched_yield();
    }
    return lookup.getStatus();
}

TEST(Resolver, FindsTheLoopbackNameAndStopsAtTheCapacity) {
    lkInetAddr all[16];
    uint32_t count = lkPlatform::getHostByName(LK_AF_UNSPEC, "localhost", all, 16);
    ASSERT_GE(count, 1u);
    for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(IsLoopback(all[i])) << i;

    // One result per socket type: more than one entry for the name.
    ASSERT_GE(count, 2u);
    lkInetAddr two[2];
    EXPECT_EQ(lkPlatform::resolveHost(LK_AF_UNSPEC, "localhost", two, 2), 2u);
    EXPECT_TRUE(two[0] == all[0]);
    EXPECT_TRUE(two[1] == all[1]);

    lkInetAddr v4[4];
    uint32_t v4Count = lkPlatform::resolveHost(LK_AF_INET, "127.0.0.1", v4, 4);
    ASSERT_GE(v4Count, 1u);
    for (uint32_t i = 0; i < v4Count; ++i) EXPECT_EQ(v4[i].getFamily(), LK_AF_INET);
}

TEST(Resolver, AnUnknownNameGivesNothing) {
    lkInetAddr out[4];
    EXPECT_EQ(lkPlatform::resolveHost(LK_AF_UNSPEC, kUnknownName, out, 4), 0u);
    EXPECT_FALSE(out[0].isValid());
    EXPECT_EQ(lkPlatform::resolveHost(LK_AF_UNSPEC, nullptr, out, 4), 0u);
    EXPECT_EQ(lkPlatform::resolveHost(LK_AF_UNSPEC, "localhost", out, 0), 0u);
}

TEST(HostLookup, StartsIdleWithUnsetResults) {
    lkGetHostByName lookup;
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_IDLE);
    EXPECT_EQ(lookup.getNumAddresses(), 0u);
    lkInetAddr out = lkInetAddr::any();
    lookup.getAddress(out, 0);
    EXPECT_FALSE(out.isValid());
    EXPECT_EQ(lkGetHostByNameConfig().timeout, 10.0f);
}

TEST(HostLookup, ResolvesANameOnItsThread) {
    lkInetAddr direct[16];
    const uint32_t directCount = lkPlatform::getHostByName(LK_AF_UNSPEC, "localhost", direct, 16);

    lkGetHostByName lookup;
    char host[] = "localhost";
    ASSERT_TRUE(lookup.start(host, lkGetHostByNameConfig()));
    host[0] = 'X';  // the lookup has its own copy
    EXPECT_FALSE(lookup.start("localhost", lkGetHostByNameConfig()));
    ASSERT_EQ(Settle(lookup), LK_GETHOSTBYNAME_DONE);

    // The first four results, in the resolver's order.
    const uint32_t expected = directCount < 4 ? directCount : 4;
    ASSERT_EQ(lookup.getNumAddresses(), expected);
    for (uint32_t i = 0; i < expected; ++i) {
        lkInetAddr out;
        lookup.getAddress(out, i);
        EXPECT_TRUE(out == direct[i]) << i;
        EXPECT_TRUE(IsLoopback(out)) << i;
    }
    lkInetAddr beyond = lkInetAddr::any();
    lookup.getAddress(beyond, 4);
    EXPECT_FALSE(beyond.isValid());

    // Done stays done until the clean-up; then the object starts again.
    lookup.pump();
    lookup.cancel();
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_DONE);
    lookup.cleanup();
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_IDLE);
    EXPECT_EQ(lookup.getNumAddresses(), expected);
    ASSERT_TRUE(lookup.start(kUnknownName, lkGetHostByNameConfig()));
    EXPECT_EQ(Settle(lookup), LK_GETHOSTBYNAME_FAILED);
    EXPECT_EQ(lookup.getNumAddresses(), 0u);
}

TEST(HostLookup, ANullNameIsRefused) {
    lkGetHostByName lookup;
    EXPECT_FALSE(lookup.start(nullptr, lkGetHostByNameConfig()));
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_IDLE);
}

TEST(HostLookup, ConfigurationCheckOnlyReports) {
    struct Case {
        float timeout;
        bool inRange;
    } cases[] = {{1.0f, true}, {40.0f, true}, {5.0f, true}, {0.5f, false}, {40.5f, false}};
    for (const Case& c : cases) {
        lkGetHostByNameConfig config;
        config.timeout = c.timeout;
        EXPECT_EQ(config.check(), c.inRange) << c.timeout;
    }
}

// A lookup whose resolver waits until the test lets it go on.
class HeldLookup : public lkGetHostByName {
public:
    ~HeldLookup() override {
        gate.release();
        cleanup();  // before this object's gate goes
    }
    void run(void* argument) override {
        entered.release();
        gate.wait();
        lkGetHostByName::run(argument);
    }
    lkSemaphore gate{0};
    lkSemaphore entered{0};
};

TEST(HostLookup, TimesOutOnlyAfterItsTimeOut) {
    HeldLookup lookup;
    lkGetHostByNameConfig config;
    config.timeout = 0.2f;
    // Started before the lookup's own stopwatch: it never reads less.
    lkStopwatch outer;
    outer.start();
    ASSERT_TRUE(lookup.start("localhost", config));
    lookup.entered.wait();
    while (lookup.getStatus() == LK_GETHOSTBYNAME_PENDING) {
        lookup.pump();
        // Read after the pump: the lookup's own reading was no larger.
        if (outer.getElapsedTimeInSeconds() <= config.timeout) {
            ASSERT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_PENDING);
        }
        ASSERT_LT(outer.getElapsedTimeInSeconds(), 30.0f);
        sched_yield();
    }
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_TIMED_OUT);
    EXPECT_GT(outer.getElapsedTimeInSeconds(), config.timeout);
    EXPECT_FALSE(lookup.start("localhost", config));

    // The late result does not replace the time-out; a clean-up waits for
    // the thread, and the object works again.
    lookup.gate.release();
    lookup.cleanup();
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_IDLE);
    config.timeout = 5.0f;
    ASSERT_TRUE(lookup.start("localhost", config));
    lookup.gate.release();
    EXPECT_EQ(Settle(lookup), LK_GETHOSTBYNAME_DONE);
    EXPECT_GE(lookup.getNumAddresses(), 1u);
}

TEST(HostLookup, ACancelledLookupStaysCancelled) {
    HeldLookup lookup;
    ASSERT_TRUE(lookup.start("localhost", lkGetHostByNameConfig()));
    lookup.entered.wait();
    lookup.cancel();
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_CANCELLED);
    // Results are not handed out while the thread may still write them.
    EXPECT_EQ(lookup.getNumAddresses(), 0u);
    lookup.gate.release();
    lookup.cleanup();
    EXPECT_EQ(lookup.getStatus(), LK_GETHOSTBYNAME_IDLE);
}

TEST(HostLookup, DestroyingAPendingLookupWaitsForItsThread) {
    auto* lookup = new HeldLookup;
    ASSERT_TRUE(lookup->start("localhost", lkGetHostByNameConfig()));
    lookup->entered.wait();
    delete lookup;  // releases the resolver and joins it
    SUCCEED();
}

}  // namespace
