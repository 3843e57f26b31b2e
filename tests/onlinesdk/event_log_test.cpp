// The event log's category filter and the upload rule it drives.
#include "online/sdk/lobby/lk_foundation_clients.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(EventLogFilter, WithTheFlagClearEveryEventGoesOutWhateverTheList) {
    lkEventLog log(nullptr, false);
    EXPECT_FALSE(log.isCategoryFilterOn());
    ASSERT_TRUE(log.addFilteredCategory(4));
    for (uint32_t category : {0u, 4u, 7u, 0xFFFFFFFFu}) EXPECT_TRUE(log.shouldUploadEvent(category)) << category;
    EXPECT_EQ(log.getDroppedEventCount(), 0u);
}

TEST(EventLogFilter, WithTheFlagSetNothingGoesOutUntilAListHasArrived) {
    lkEventLog log(nullptr, true);
    EXPECT_TRUE(log.isCategoryFilterOn());
    EXPECT_FALSE(log.shouldUploadEvent(7));
    EXPECT_FALSE(log.shouldUploadEvent(8));
    EXPECT_EQ(log.getDroppedEventCount(), 2u);

    // An empty list that is complete lets everything through again.
    log.setCategoryFilterReceived(true);
    EXPECT_TRUE(log.shouldUploadEvent(7));
    EXPECT_EQ(log.getDroppedEventCount(), 2u);
}

TEST(EventLogFilter, ListedCategoriesAreDroppedAndCounted) {
    lkEventLog log(nullptr, true);
    for (uint32_t category : {4u, 9u, 12u}) ASSERT_TRUE(log.addFilteredCategory(category));
    log.setCategoryFilterReceived(true);

    struct Case { uint32_t category; bool uploaded; };
    const Case cases[] = {{7, true}, {4, false}, {9, false}, {12, false}, {0, true}, {13, true}};
    uint64_t dropped = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(log.shouldUploadEvent(c.category), c.uploaded) << c.category;
        if (!c.uploaded) ++dropped;
    }
    EXPECT_EQ(log.getDroppedEventCount(), dropped);
}

TEST(EventLogFilter, ClearingForgetsTheListAndTheMark) {
    lkEventLog log(nullptr, true);
    ASSERT_TRUE(log.addFilteredCategory(4));
    log.setCategoryFilterReceived(true);
    log.clearCategoryFilter();
    EXPECT_FALSE(log.isCategoryFilterReceived());
    EXPECT_EQ(log.getFilteredCategoryCount(), 0u);
    // Unreceived again: even the unlisted category waits.
    EXPECT_FALSE(log.shouldUploadEvent(5));
    log.setCategoryFilterReceived(true);
    EXPECT_TRUE(log.shouldUploadEvent(4));
}

TEST(EventLogFilter, TheListHoldsAtMost128Categories) {
    auto log = std::make_unique<lkEventLog>(nullptr, true);
    for (uint32_t i = 0; i < lkEventLog::kMaxFilteredCategories; ++i) ASSERT_TRUE(log->addFilteredCategory(1000 + i));
    EXPECT_FALSE(log->addFilteredCategory(5));
    EXPECT_EQ(log->getFilteredCategoryCount(), 128u);
    EXPECT_EQ(log->getFilteredCategory(127), 1127u);
    log->setCategoryFilterReceived(true);
    // The refused category was not listed, so it is not filtered.
    EXPECT_TRUE(log->shouldUploadEvent(5));
    EXPECT_FALSE(log->shouldUploadEvent(1127));
}

TEST(ServiceClients, ContextNamesKeepAtMostFifteenCharacters) {
    const lkLinkCode longName(nullptr, "a-context-name-longer-than-fifteen");
    EXPECT_STREQ(longName.getContextName(), "a-context-name-");
    const lkLinkCode empty(nullptr, "");
    EXPECT_STREQ(empty.getContextName(), "");
    const lkLinkCode exact(nullptr, "fifteen-chars-x");
    EXPECT_STREQ(exact.getContextName(), "fifteen-chars-x");
}

}  // namespace
