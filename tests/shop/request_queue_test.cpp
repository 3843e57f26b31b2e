// The marketplace request queue: one request stepped per frame, failures
// dropped or repeated by criticality, error records, the time-out stopwatch,
// the clear after the fatal error, and the array's growth.
#include "game/rules/vanta/marketplace_queue.h"
#include "online/time_provider.h"
#include "shop/currencies.h"
#include "shop/shop_telemetry.h"
#include "tests/support/marketplace_requests_fixture.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace marketplacetest {
namespace {

// The step given to each update. It does not move the time-out stopwatch, which follows ticks
// alone.
constexpr f32 kFrame = 0.016f;

// Error records as the telemetry layer receives them.
class CRecordSink final : public IShopTelemetry {
public:
    // Registers itself as the one telemetry receiver for its lifetime, and the destructor puts
    // null back, so two sinks must not overlap.
    CRecordSink() { IShopTelemetry::Install(this); }
    ~CRecordSink() override { IShopTelemetry::Install(nullptr); }
    IAwardScalarItem* MakeValue(EAwardValueType) override { return nullptr; }
    void* CreateContext(const char*, const char*) override { return nullptr; }
    const char* GetContextId(void*) override { return ""; }
    void ReleaseContext(void*) override {}
    u32 PostRecord(const char* item, const char* group, IObject* record) override {
        // The receiver owns the posted record. It is destroyed on return, whichever checks fail.
        std::unique_ptr<IObject> held(record);
        EXPECT_STREQ(item, "QbtvMarketPlaceRequestQueueError");
        EXPECT_STREQ(group, "QbtvMarketPlaceRequestQueue");
        const auto* error = dynamic_cast<const CQbtvMarketPlaceRequestQueueError*>(record);
        EXPECT_NE(error, nullptr);
        // The fields are copied out, the time stamp into a std::string, because the record does
        // not survive this call.
        if (error) records.push_back({error->m_eCriticality, error->m_eRequestState, error->m_szTimeStamp.c_str()});
        return 1;
    }
    struct SRecord {
        i32 criticality, state;
        std::string stamp;
    };
    std::vector<SRecord> records;
};

// Adds the record sink to the base fixture's queue, fake marketplace, event log, owner and ticks.
// As a derived member the sink is built after those and destroyed before them.
class RequestQueueTest : public MarketplaceQueueTest {
protected:
    void Frame() { queue.Update(kFrame); }
    CRecordSink sink;
};

// The first step of a request issues its operation and later steps poll it. The frame that sees
// the completion only removes the front, so the second purchase is issued one frame after the
// first has left.
TEST_F(RequestQueueTest, TwoPurchasesOfOneFrameRunOneAfterTheOther) {
    queue.QueuePurchase(0, 11, 500, 3, 40, 1);
    queue.QueuePurchase(0, 12, 501, 3, 60, 1);
    EXPECT_EQ(marketplace.Count(), 0u) << "queueing issues nothing";
    Frame();
    ASSERT_EQ(marketplace.Count(), 1u);
    EXPECT_EQ(marketplace.Last().items->operator[](0).m_uId, 11u);
    Frame();
    EXPECT_EQ(marketplace.Count(), 1u) << "the second waits while the first runs";
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(queue.GetCount(), 1u) << "the completed front is removed";
    EXPECT_EQ(marketplace.Count(), 1u) << "and the next one is stepped only on the next frame";
    Frame();
    ASSERT_EQ(marketplace.Count(), 2u);
    EXPECT_EQ(marketplace.Last().items->operator[](0).m_uId, 12u);
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(RequestQueueTest, AFailedPaidPurchaseIsDroppedWithOneDialogAndOneRecord) {
    queue.QueuePurchase(0, 11, 500, 3, 40, 1);
    queue.QueueCoinPurchase(0, 12, 501, 3, 60, 1);
    Frame();
    // The failure is noticed by the next frame's poll, not here. That frame reports it, steps the
    // request once more for the record, and drops it.
    marketplace.FailLast(17);
    Frame();
    EXPECT_EQ(queue.GetCount(), 1u) << "the failed purchase is gone after that update";
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].title, "STR_DIALOGTITLE_MARKETPLACE_ERROR");
    EXPECT_EQ(events.errors[0].option, 1) << "given up";
    EXPECT_EQ(events.errors[0].priority, 2);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].criticality, ENotCritical);
    EXPECT_EQ(sink.records[0].state, 3) << "the stepping once more issued an operation";
    // One operation from the first frame and one from the extra step. The coin purchase has not
    // been issued yet.
    EXPECT_EQ(marketplace.Count(), 2u);
    EXPECT_EQ(marketplace.Last().Op()->GetState(), u32(CAsyncOperation::STATE_CANCELLED))
        << "the operation the record step issued is cancelled with the request";
    // A dropped purchase must leave no trace with the manager, neither a purchase nor a debit.
    for (const std::string& line : owner.m_log) {
        EXPECT_EQ(line.find("purchased"), std::string::npos);
        EXPECT_EQ(line.find("debit"), std::string::npos);
    }
    Frame();
    ASSERT_EQ(marketplace.Count(), 3u);
    EXPECT_EQ(marketplace.Last().items->operator[](0).m_uId, 12u) << "the next purchase runs";
}

TEST_F(RequestQueueTest, ABalanceRefreshThatFailsTwiceIsRepeatedUntilItSucceeds) {
    queue.RequestBalanceRefresh(0);
    Frame();
    // Each failing frame also issues the retry, so FailLast meets a new operation on every pass:
    // one first issue and two retries make three.
    for (u32 attempt = 0; attempt < 2; ++attempt) {
        marketplace.FailLast(5);
        Frame();
        EXPECT_EQ(queue.GetCount(), 1u) << "a critical request stays at the front";
    }
    ASSERT_EQ(marketplace.Count(), 3u) << "each failure issued the operation again";
    ASSERT_EQ(events.errors.size(), 2u);
    for (const SOnlineError& e : events.errors) {
        EXPECT_EQ(e.title, "STR_DIALOGTITLE_MARKETPLACE_ERROR");
        EXPECT_EQ(e.option, 0) << "tried again";
        EXPECT_EQ(e.priority, 2);
    }
    ASSERT_EQ(sink.records.size(), 2u);
    for (const auto& r : sink.records) EXPECT_EQ(r.criticality, ECritical);

    // The result is written into the latest operation's own list before it succeeds; completing
    // the request brings it to the manager.
    SMarketplaceBalance coins{0, 250}, cash{1, 30};
    marketplace.Last().balances->PushBack(coins);
    marketplace.Last().balances->PushBack(cash);
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u);
    ASSERT_EQ(owner.m_balances.Count(), 2u) << "the manager's list is the destination";
    EXPECT_EQ(owner.m_balances[0].m_iAmount, 250);
    EXPECT_EQ(owner.m_log, std::vector<std::string>{"balance:0"});
}

// Failures are counted per request. The first two are reported with priority 2 and the request is
// tried again; the third is fatal, with priority 3 and option 2.
TEST_F(RequestQueueTest, TheThirdFailureOfOneRequestEmptiesTheWholeQueue) {
    queue.RequestBalanceRefresh(0);
    queue.RequestInventoryRefresh();
    queue.QueuePlayTokenConsume(0, 2);
    Frame();
    for (u32 attempt = 0; attempt < 3; ++attempt) {
        marketplace.FailLast();
        Frame();
    }
    ASSERT_EQ(events.errors.size(), 3u);
    EXPECT_EQ(events.errors[2].title, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR");
    EXPECT_EQ(events.errors[2].priority, 3);
    EXPECT_EQ(events.errors[2].option, 2);
    // The fatal error only marks the clear. The queue keeps its three requests and the manager its
    // state until the next update carries it out.
    EXPECT_TRUE(queue.IsClearPending());
    EXPECT_EQ(queue.GetCount(), 3u) << "the clear waits for the next update";
    EXPECT_EQ(owner.m_iState, 0);
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u) << "every request goes, those never started too";
    EXPECT_EQ(owner.m_iState, 3);
    EXPECT_FALSE(queue.IsClearPending());
}

TEST_F(RequestQueueTest, AClearAskedForAnEmptyQueueStillResetsTheManager) {
    // Posted directly, with the priority and option of a third failure. The queue reacts to the
    // error event itself, so no failing request is needed to set the flag.
    MarketplaceErrors::Post(3, 2, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR", "");
    EXPECT_TRUE(queue.IsClearPending());
    Frame();
    EXPECT_EQ(owner.m_iState, 3);
}

TEST_F(RequestQueueTest, ARunningOperationTimesOutOnceItsStopwatchPassesTheTimeOut) {
    queue.QueueItemConsume(0, 42);
    Frame();  // issues
    Frame();  // the first poll starts the stopwatch
    // The limit is 60 seconds and the comparison is strict: 60.0 passes, 60.001 is over. Counting
    // begins at the second frame, not at queueing.
    ticks.Advance(60.0);
    Frame();
    EXPECT_TRUE(events.errors.empty()) << "exactly the time-out is not over it";
    ticks.Advance(0.001);
    Frame();
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].title, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR");
    EXPECT_EQ(events.errors[0].description, "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE_TIMEOUT");
    EXPECT_EQ(events.errors[0].priority, 3);
    EXPECT_EQ(marketplace.Last().Op()->GetState(), u32(CAsyncOperation::STATE_QUEUED))
        << "the time-out leaves the operation alone";
    // The fatal priority of the report is what leads to the clear, not the error count.
    EXPECT_EQ(queue.GetRequest(0)->GetErrorCount(), 0u) << "nor is it an error";
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(owner.m_iState, 3);
}

TEST_F(RequestQueueTest, TheStopwatchStartsAtTheFirstPollAndRunsAcrossRetries) {
    // With 10 seconds allowed, the stopwatch starts at the second frame, shows 6 at the failure
    // and 10.5 after the last advance. Restarted by the retry, it would show only 4.5 and no
    // time-out would come.
    owner.m_fTimeout = 10.0f;
    queue.RequestBalanceRefresh(0);
    ticks.Advance(100.0);
    Frame();
    const CMarketplaceRequest* request = queue.GetRequest(0);
    EXPECT_FALSE(request->IsTimerStarted()) << "waiting and issuing do not start it";
    Frame();
    EXPECT_TRUE(request->IsTimerStarted());
    EXPECT_EQ(request->GetElapsed(), 0.0);
    ticks.Advance(6.0);
    marketplace.FailLast();
    Frame();  // the failure is polled at 6 s; the retry is issued and polled at once
    EXPECT_DOUBLE_EQ(request->GetElapsed(), 6.0) << "completion does not restart it";
    ticks.Advance(4.5);
    Frame();
    // One error is the failed attempt and the other the time-out.
    ASSERT_EQ(events.errors.size(), 2u) << "the time-out counts from the first attempt";
    EXPECT_EQ(events.errors[1].description, "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE_TIMEOUT");
}

// Outside a queue, so that no clear follows the time-out.
TEST_F(RequestQueueTest, AfterATimeOutTheNextPollStartsTheStopwatchFromZero) {
    // Built with no destination list, a time-out of 1 second and the test's ticks, and stepped by
    // hand through Process.
    CMarketplaceBalanceRequest request(0, nullptr, 1.0f, &ticks);
    EXPECT_EQ(request.Process(), 3);  // issues
    EXPECT_EQ(request.Process(), 3);  // starts the stopwatch
    ticks.Advance(1.5);
    EXPECT_EQ(request.Process(), 3) << "a time-out leaves the state at 3";
    ASSERT_EQ(events.errors.size(), 1u);
    // The time-out stops and zeroes the stopwatch but leaves the request running, so the next poll
    // starts it again.
    EXPECT_FALSE(request.IsTimerStarted());
    EXPECT_TRUE(request.IsPaused());
    EXPECT_EQ(request.GetElapsed(), 0.0);
    ticks.Advance(30.0);
    request.Process();
    EXPECT_TRUE(request.IsTimerStarted());
    EXPECT_FALSE(request.IsPaused());
    EXPECT_EQ(request.GetElapsed(), 0.0) << "the time since the time-out is not counted";
    // 0.75 is within the limit; the next half second makes 1.25, which is over it.
    ticks.Advance(0.75);
    request.Process();
    EXPECT_DOUBLE_EQ(request.GetElapsed(), 0.75);
    EXPECT_EQ(events.errors.size(), 1u);
    ticks.Advance(0.5);
    request.Process();
    EXPECT_EQ(events.errors.size(), 2u) << "and it times out again";
}

TEST_F(RequestQueueTest, AnErrorRecordsTimeStampIsTheLow32BitsOfTheMilliseconds) {
    CTestClock clock;  // the current time, as the remote time source would give it
    // The provider is on this stack, so Clock::Destroy at the end must come before it goes.
    Clock::Create().AddProvider(&clock, 10);
    const struct {
        i64 ms;
        const char* stamp;
    } cases[] = {{4294967297ll, "1"}, {0, "0"}, {4294967295ll, "4294967295"}, {1700000000123ll, "3487918203"}};
    // 4294967297 is 2^32 + 1 and leaves 1; 1700000000123 less 395 times 2^32 leaves 3487918203.
    // Each failed purchase is dropped, so the next case starts with an empty queue, while the
    // records pile up and the last one is read.
    for (const auto& c : cases) {
        clock.ms = c.ms;
        queue.QueuePurchase(0, 1, 2, 3, 4, 1);
        Frame();
        marketplace.FailLast();
        Frame();
        ASSERT_FALSE(sink.records.empty());
        EXPECT_EQ(sink.records.back().stamp, c.stamp) << c.ms;
    }
    Clock::Destroy();
}

TEST_F(RequestQueueTest, TheRequestArrayGrowsTo16ThenByHalfAtLeast16) {
    const struct {
        u32 count, capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {48, 48}, {49, 72}};
    // Growth adds half the capacity but at least 16: 16 becomes 32, 32 becomes 48, and 48 becomes
    // 72, since half of 48 is 24.
    for (const auto& step : steps) {
        while (queue.GetCount() < step.count) queue.QueueItemGrant(1, 2);
        EXPECT_EQ(queue.GetCapacity(), step.capacity) << step.count << " requests";
    }
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(queue.GetCapacity(), 72u) << "clearing keeps the array";
}

// Play's consumption of a limited-use item, queued below the shop, becomes
// an item consumption of this queue.
TEST_F(RequestQueueTest, PlaysConsumptionOfAVantaPowerBecomesAnItemConsumption) {
    CMarketplaceConsumeQueue& play = CMarketplaceConsumeQueue::Get();
    // A living queue has made itself the consumer of play's singleton, so nothing is connected
    // here by hand.
    ASSERT_EQ(play.GetConsumer(), queue.GetPlayConsumer());
    // Another item type or a negative id is turned down before anything reaches the queue.
    EXPECT_FALSE(play.QueueConsume(42, CMarketplaceConsumeQueue::kVantaPowerItemType + 1));
    EXPECT_FALSE(play.QueueConsume(-1, CMarketplaceConsumeQueue::kVantaPowerItemType));
    EXPECT_EQ(queue.GetCount(), 0u);
    ASSERT_TRUE(play.QueueConsume(42, CMarketplaceConsumeQueue::kVantaPowerItemType));
    ASSERT_EQ(queue.GetCount(), 1u);
    Frame();
    ASSERT_EQ(marketplace.Count(), 1u);
    ASSERT_EQ(marketplace.Last().kind, ECall::Consume);
    EXPECT_EQ(marketplace.Last().consumed->m_uId, 42u);
    // Play passes no quantity; one call consumes one.
    EXPECT_EQ(marketplace.Last().consumed->m_uQuantity, 1u);
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(owner.m_log, std::vector<std::string>{"item:42"});
    ASSERT_EQ(events.consumes.size(), 1u);
    EXPECT_EQ(events.consumes[0].shopItemType, 11);
}

TEST(RequestQueueLife, PlayGoesBackToTheInventoryWhenTheQueueIsGone) {
    CMarketplaceConsumeQueue& play = CMarketplaceConsumeQueue::Get();
    {
        // This test uses no fixture, whose own queue would also be the consumer. The constructor
        // registers the consumer and the destructor takes it away at the end of the block.
        CQbtvMarketPlaceRequestQueue queue;
        EXPECT_NE(play.GetConsumer(), nullptr);
    }
    EXPECT_EQ(play.GetConsumer(), nullptr);
    EXPECT_FALSE(play.QueueConsume(42, CMarketplaceConsumeQueue::kVantaPowerItemType)) << "no open inventory";
}

}  // namespace
}  // namespace marketplacetest
