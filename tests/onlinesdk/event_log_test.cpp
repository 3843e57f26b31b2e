// The event log's category filter and the upload rule it drives, and its
// record task against the test lobby server.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/services/lk_service_records.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The second constructor argument turns the filter on. While it is off, a category may still be
// added but has no effect, and nothing is counted as dropped. The null first argument is enough
// here because these decisions send nothing.
TEST(EventLogFilter, WithTheFlagClearEveryEventGoesOutWhateverTheList) {
    lkEventLog log(nullptr, false);
    EXPECT_FALSE(log.isCategoryFilterOn());
    ASSERT_TRUE(log.addFilteredCategory(4));
    for (uint32_t category : {0u, 4u, 7u, 0xFFFFFFFFu}) EXPECT_TRUE(log.shouldUploadEvent(category)) << category;
    EXPECT_EQ(log.getDroppedEventCount(), 0u);
}

// With the filter on, a missing list blocks everything. The log cannot yet know which categories
// are unwanted, so an event is dropped and not held back for later.
TEST(EventLogFilter, WithTheFlagSetNothingGoesOutUntilAListHasArrived) {
    lkEventLog log(nullptr, true);
    EXPECT_TRUE(log.isCategoryFilterOn());
    // Asking is not free of effects: each refusal adds one to the dropped count, so two questions
    // give 2. Call it once per event.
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
    // Adding categories is not enough. Until the list is marked as received, even the unlisted 7
    // would be refused.
    log.setCategoryFilterReceived(true);

    struct Case { uint32_t category; bool uploaded; };
    const Case cases[] = {{7, true}, {4, false}, {9, false}, {12, false}, {0, true}, {13, true}};
    // Counted from the table itself, so a new row needs no second number changed. The present rows
    // give 3.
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
    // Category 4 was on the list before clearing. It passes now because marking the list as
    // received does not bring old entries back.
    EXPECT_TRUE(log.shouldUploadEvent(4));
}

TEST(EventLogFilter, TheListHoldsAtMost128Categories) {
    auto log = std::make_unique<lkEventLog>(nullptr, true);
    // Fills the list with 1000 to 1127. The next category is refused, and the earlier 128 stay as
    // they were.
    for (uint32_t i = 0; i < lkEventLog::kMaxFilteredCategories; ++i) ASSERT_TRUE(log->addFilteredCategory(1000 + i));
    EXPECT_FALSE(log->addFilteredCategory(5));
    EXPECT_EQ(log->getFilteredCategoryCount(), 128u);
    EXPECT_EQ(log->getFilteredCategory(127), 1127u);
    log->setCategoryFilterReceived(true);
    // The refused category was not listed, so it is not filtered.
    EXPECT_TRUE(log->shouldUploadEvent(5));
    EXPECT_FALSE(log->shouldUploadEvent(1127));
}

// The three names are cut, empty and an exact fit: the first 15 characters of the long one are
// kept, and a name of exactly 15 loses nothing.
TEST(ServiceClients, ContextNamesKeepAtMostFifteenCharacters) {
    const lkLinkCode longName(nullptr, "a-context-name-longer-than-fifteen");
    EXPECT_STREQ(longName.getContextName(), "a-context-name-");
    const lkLinkCode empty(nullptr, "");
    EXPECT_STREQ(empty.getContextName(), "");
    const lkLinkCode exact(nullptr, "fifteen-chars-x");
    EXPECT_STREQ(exact.getContextName(), "fifteen-chars-x");
}

using servicetest::Bool;
using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

// An event as it goes out: category, blob flag, then the string or blob.
Wire EventWire(uint32_t category, const std::string& text) { return Wire().u32(category).append(Bool(false)).str(text); }
Wire BlobEventWire(uint32_t category, const std::vector<uint8_t>& data) {
    return Wire().u32(category).append(Bool(true)).blob(data);
}

// Text events hold their text with its zero.
lkEventInfo TextEvent(uint32_t category, const char* text) {
    // The length includes the closing zero, so "start" has length 6 and an empty text has length
    // 1, not 0.
    return lkEventInfo(category, text, uint32_t(std::strlen(text) + 1), false);
}

class EventLog : public servicetest::Connected {
protected:
    // The server's push message: the number 45, the count of categories, then each category. An
    // empty list is still a complete message with count 0.
    Wire FilterPush(const std::vector<uint32_t>& categories) {
        Wire w = Wire().u32(45).u32(uint32_t(categories.size()));
        for (uint32_t c : categories) w.u32(c);
        return w;
    }
    // Sends the message and pumps the service once, so the client has handled it before the test
    // looks at the log. A failed ASSERT here leaves only this helper, not the test that called it.
    void Push(const Wire& message) {
        ASSERT_TRUE(server.sendData(2, message.bytes));
        service.pump();
    }
};

TEST_F(EventLog, WithoutTheFilterEveryEventIsSent) {
    lkEventLog* log = service.getEventLog(false);
    ASSERT_NE(log, nullptr);
    const uint8_t data[] = {0xDE, 0xAD, 0x00, 0x01};
    // Text and blob are mixed to show that the order is kept. The blob has a zero in the middle,
    // which would cut it short if it were treated as text, and the empty text is sent like any
    // other.
    const lkEventInfo events[] = {TextEvent(7, "start"), lkEventInfo(8, data, sizeof(data), true), TextEvent(7, "")};
    lkReference<lkRemoteTask> task = log->recordEvents(events, 3, nullptr);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(NextRequest(), Request(Head(67, 5), Wire()
                                                      .u32(3)
                                                      .append(EventWire(7, "start"))
                                                      .append(BlobEventWire(8, {0xDE, 0xAD, 0x00, 0x01}))
                                                      .append(EventWire(7, ""))));
    EXPECT_EQ(log->getDroppedEventCount(), 0u);
    // The task stays pending until the server answers, so its status is checked on both sides of
    // this call.
    Answer(0);
    EXPECT_EQ(task->getStatus(), LK_DONE);
}

TEST_F(EventLog, BeforeAListArrivesNothingIsSentAndTheTaskIsAlreadyDone) {
    lkEventLog* log = service.getEventLog(true);
    const lkEventInfo events[] = {TextEvent(1, "a"), TextEvent(2, "b"), TextEvent(3, "c")};
    lkReference<lkRemoteTask> task = log->recordEvents(events, 3, nullptr);
    ASSERT_TRUE(task);
    // With every event filtered out there is nothing to send and no answer to wait for, so the
    // caller gets a finished task and not a null one.
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(log->getDroppedEventCount(), 3u);
    EXPECT_TRUE(Quiet());
    // No events at all: done as well, nothing counted.
    lkReference<lkRemoteTask> none = service.getEventLog(false)->recordEvents(nullptr, 0, nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getStatus(), LK_DONE);
    EXPECT_TRUE(Quiet());
}

TEST_F(EventLog, ListedCategoriesAreLeftOutOfTheTask) {
    lkEventLog* log = service.getEventLog(true);
    // The list has to arrive before recordEvents is called, because the filter is applied while
    // the request is being built.
    Push(FilterPush({7}));
    ASSERT_TRUE(log->isCategoryFilterReceived());
    const lkEventInfo events[] = {TextEvent(7, "x"), TextEvent(8, "kept"), TextEvent(7, "y")};
    lkTaskResult* results = nullptr;
    lkReference<lkRemoteTask> task = log->recordEvents(events, 3, results);
    ASSERT_TRUE(task);
    // The count in the request is 1, the number of events left after filtering, not the 3 that
    // were passed in.
    EXPECT_EQ(NextRequest(), Request(Head(67, 5), Wire().u32(1).append(EventWire(8, "kept"))));
    EXPECT_EQ(log->getDroppedEventCount(), 2u);
}

TEST_F(EventLog, ResultsAreAttachedWithTheNumberOfEventsPassed) {
    lkEventLog* log = service.getEventLog(false);
    const lkEventInfo events[] = {TextEvent(1, "a"), TextEvent(2, "b")};
    lkFeatureBanInfo results[2];
    lkReference<lkRemoteTask> task = log->recordEvents(events, 2, results);
    ASSERT_TRUE(task);
    // The capacity comes from the number of events passed. No event is filtered here, so the
    // request carries the same number.
    EXPECT_EQ(task->getCapacity(), 2u);
    EXPECT_EQ(NextRequest(), Request(Head(67, 5), Wire().u32(2).append(EventWire(1, "a")).append(EventWire(2, "b"))));
}

TEST_F(EventLog, APushedListOf129FailsAndThenEveryEventIsDropped) {
    lkEventLog* log = service.getEventLog(true);
    std::vector<uint32_t> categories;
    for (uint32_t i = 0; i < 129; ++i) categories.push_back(1000 + i);
    Push(FilterPush(categories));
    // The first 128 categories stay listed, but the list is not marked as received. Categories 1
    // and 2 are dropped for that reason, although neither is among 1000 to 1128.
    EXPECT_FALSE(log->isCategoryFilterReceived());
    EXPECT_EQ(log->getFilteredCategoryCount(), 128u);
    const lkEventInfo events[] = {TextEvent(1, "a"), TextEvent(2, "b")};
    lkReference<lkRemoteTask> task = log->recordEvents(events, 2, nullptr);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(log->getDroppedEventCount(), 2u);
    EXPECT_TRUE(Quiet());

    // An empty list then lets every event through.
    Push(FilterPush({}));
    EXPECT_TRUE(log->isCategoryFilterReceived());
    task = log->recordEvents(events, 2, nullptr);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(67, 5), Wire().u32(2).append(EventWire(1, "a")).append(EventWire(2, "b"))));
    EXPECT_EQ(log->getDroppedEventCount(), 2u);
}

TEST(EventInfo, WritesAndReadsBothForms) {
    lkByteBuffer out(256, true);
    const uint8_t data[] = {1, 2, 3};
    ASSERT_TRUE(TextEvent(5, "hello").serialize(out));
    ASSERT_TRUE(lkEventInfo(6, data, sizeof(data), true).serialize(out));
    const Wire expected = Wire().append(EventWire(5, "hello")).append(BlobEventWire(6, {1, 2, 3}));
    EXPECT_EQ(taskwire::DataOf(out), expected.bytes);
    // Through the serialisable side the counted size is what it writes.
    const lkSerializable& counted = TextEvent(5, "hello");
    EXPECT_EQ(counted.getSerializedSize(), EventWire(5, "hello").bytes.size());

    lkReference<lkByteBuffer> in = Frame(expected);
    char text[16] = {};
    // The reader brings its own memory: pointer and length describe the room available, and
    // deserialize fills the text in there.
    lkEventInfo first(0, text, sizeof(text), false);
    ASSERT_TRUE(first.deserialize(*in));
    EXPECT_EQ(first.m_category, 5u);
    EXPECT_FALSE(first.m_blob);
    EXPECT_STREQ(text, "hello");
    uint8_t bytes[8] = {};
    // Made as a text event on purpose. The flag on the wire decides the form, so m_blob turns
    // true, and m_length goes from the 8 bytes of room to the 3 bytes read.
    lkEventInfo second(0, bytes, sizeof(bytes), false);
    ASSERT_TRUE(second.deserialize(*in));
    EXPECT_TRUE(second.m_blob);
    EXPECT_EQ(second.m_category, 6u);
    EXPECT_EQ(second.m_length, 3u);
    EXPECT_EQ(bytes[2], 3);

    // Each of the three fields must be there.
    for (const Wire& cut : {Wire().u32(5), Wire().u32(5).append(Bool(false)), Wire()}) {
        lkReference<lkByteBuffer> shortIn = Frame(cut);
        lkEventInfo event(0, text, sizeof(text), false);
        EXPECT_FALSE(event.deserialize(*shortIn));
    }
    // A text event with no room to read into fails.
    lkReference<lkByteBuffer> again = Frame(EventWire(5, "hello"));
    lkEventInfo noRoom;
    EXPECT_FALSE(noRoom.deserialize(*again));
}

}  // namespace
