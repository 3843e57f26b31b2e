/*
 * Checks how an outcome travels from a CRequestResultSource to the CRequestResult records bound to
 * it, through one counted CRequestResultState that both sides hold. Bind gives a record the state
 * in progress, a Complete call settles that state and gives up the source's count, and Refresh
 * takes the outcome into the record and gives up the record's count. Where LiveCount is used, it
 * is compared with a value read at the start, so states alive elsewhere do not disturb the result.
 */
#include "game/rules/online/request_result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(RequestBinding, FirstBindMakesAPendingStateAndASecondBindIsRefused) {
    const i32 live = CRequestResultState::LiveCount();
    CRequestResultSource source;
    CRequestResult status;
    EXPECT_TRUE(source.Bind(nullptr, status));
    EXPECT_EQ(status.m_uState, CRequestResultState::kPending);
    ASSERT_NE(status.m_pState, nullptr);
    EXPECT_EQ(status.m_pState->GetRefCount(), 2);  // the source's and the record's
    EXPECT_EQ(CRequestResultState::LiveCount(), live + 1);

    // Kept to show that the refused bind neither swaps the state nor takes another count, which
    // would read 3.
    CRequestResultState* first = status.m_pState;
    EXPECT_FALSE(source.Bind(nullptr, status));
    EXPECT_EQ(status.m_pState, first);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(status.m_uState, CRequestResultState::kPending);
}

TEST(RequestBinding, ABindAfterAFailureTakesTheErrorThenFollowsANewRequest) {
    const i32 live = CRequestResultState::LiveCount();
    CRequestResultSource source;
    CRequestResult status;
    ASSERT_TRUE(source.Bind(nullptr, status));
    CRequestResultState* old = status.m_pState;
    EXPECT_TRUE(source.CompleteFailure(4));
    EXPECT_FALSE(source.CompleteFailure(5));  // nothing in progress any more

    // The refresh inside the bind reads the failure and lets the old state go.
    CRequestResult observer;
    EXPECT_TRUE(source.Bind(nullptr, status));
    // The error of the earlier request stays in the record while m_uState already follows the new
    // one, so a code of 4 here does not mean that the current request failed.
    EXPECT_EQ(status.m_iErrorCode, 4);
    EXPECT_EQ(status.m_uState, CRequestResultState::kPending);
    EXPECT_NE(status.m_pState, nullptr);
    EXPECT_EQ(CRequestResultState::LiveCount(), live + 1);  // the old one is gone, the new one lives
    (void)old;

    EXPECT_TRUE(source.CompleteSuccess(true));
    status.Refresh();
    EXPECT_EQ(status.m_uState, CRequestResultState::kSucceeded);
    EXPECT_TRUE(status.m_bResult);
    EXPECT_EQ(status.m_pState, nullptr);
    EXPECT_EQ(CRequestResultState::LiveCount(), live);
}

TEST(RequestBinding, RecordsBoundToOneRequestAllSeeItsOutcome) {
    struct SCase {
        bool success;
        i32 error;
    };
    for (const SCase c : {SCase{true, 0}, SCase{false, 13}}) {
        const i32 live = CRequestResultState::LiveCount();
        CRequestResultSource source;
        CRequestResult a, b;
        ASSERT_TRUE(source.Bind(nullptr, a));
        ASSERT_TRUE(source.Bind(nullptr, b));
        // One source has one state in progress, so both records share it instead of getting one
        // each.
        EXPECT_EQ(a.m_pState, b.m_pState);
        if (c.success) {
            source.CompleteSuccess(true);
        } else {
            source.CompleteFailure(c.error);
        }
        a.Refresh();
        // The source let go on completion and a on its refresh, which leaves b's count as the
        // last.
        EXPECT_EQ(CRequestResultState::LiveCount(), live + 1);  // b still holds it
        b.Refresh();
        EXPECT_EQ(CRequestResultState::LiveCount(), live);
        for (const CRequestResult* s : {&a, &b}) {
            EXPECT_EQ(s->m_uState, c.success ? CRequestResultState::kSucceeded : CRequestResultState::kFailed);
            EXPECT_EQ(s->m_bResult, c.success);
            EXPECT_EQ(s->m_iErrorCode, c.error);
        }
    }
}

TEST(RequestBinding, ACompletionOnAnotherThreadReachesARefreshingCaller) {
    CRequestResultSource source;
    CRequestResult status;
    // Asserted before the thread starts: a failed ASSERT returns from the test, and leaving with a
    // joinable std::thread would end the process.
    ASSERT_TRUE(source.Bind(nullptr, status));
    std::atomic<bool> go{false};
    std::thread service([&] {
        while (!go.load()) std::this_thread::yield();
        source.CompleteFailure(7);
    });
    go = true;
    while (status.m_uState == CRequestResultState::kPending) status.Refresh();
    // The thread uses source and go by reference, so it must finish before they leave scope.
    service.join();
    EXPECT_EQ(status.m_uState, CRequestResultState::kFailed);
    EXPECT_EQ(status.m_iErrorCode, 7);
    EXPECT_EQ(status.m_pState, nullptr);
}

TEST(RequestBinding, AStatusDroppedBeforeCompletionLeavesTheSourceToFinishAlone) {
    const i32 live = CRequestResultState::LiveCount();
    CRequestResultSource source;
    {
        CRequestResult status;
        ASSERT_TRUE(source.Bind(nullptr, status));
    }
    // The record gave its count back when destroyed; the source's count alone keeps the state
    // until it is completed.
    EXPECT_EQ(CRequestResultState::LiveCount(), live + 1);
    EXPECT_TRUE(source.CompleteSuccess());
    EXPECT_EQ(CRequestResultState::LiveCount(), live);
}

}  // namespace
