// The marketplace's error dialogs: the description of an error code, the
// escalation to the fatal error on the third failure, the time-out dialog,
// and which ERROR_ONLINE payloads clear the queue.
#include "tests/support/marketplace_requests_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace marketplacetest {
namespace {

// Seconds handed to each queue update. The time-out test moves the fixture's ticks instead, so
// this value has no part in it.
constexpr f32 kFrame = 0.016f;

TEST(MarketplaceErrorDescription, TheCodeTakesThePlaceOfTheFirstPercentU) {
    // Code 0 gives an empty text whatever the format, while a null or empty format falls back to
    // the bare number. 4294967295 is the largest u32 and would show as -1 if the code were printed
    // as signed.
    const struct {
        u32 code;
        const char* format;
        const char* text;
    } cases[] = {
        {404, "Error code %u.", "Error code 404."},
        {404, "No code here", "No code here"},
        {404, nullptr, "404"},
        {404, "", "404"},
        {0, "Error code %u.", ""},
        {4294967295u, "%u", "4294967295"},
        {7, "%u and %u", "7 and %u"},
        {7, "100%% sure: %u", "100% sure: 7"},
        // The translation is data: a conversion other than the first %u is
        // text, never read as an argument.
        {7, "%s %n %x %u", "%s %n %x 7"},
    };
    for (const auto& c : cases) {
        // Starts with old text, so the code 0 row proves that the output is emptied and not just
        // left as it was.
        CFixedString<256> out("stale");
        MarketplaceErrors::FormatDescription(c.code, c.format, out);
        // A null const char* must not be streamed, so the null format prints a placeholder in the
        // failure message.
        EXPECT_STREQ(out.c_str(), c.text) << (c.format ? c.format : "(none)") << " / " << c.code;
    }
}

TEST(MarketplaceErrorDescription, ALongTranslationIsCutTo255) {
    // The 300 characters alone overfill the 256-byte buffer, so the %u is never reached, and one
    // byte stays for the terminator: 256 - 1 = 255.
    const std::string format = std::string(300, 'x') + "%u";
    CFixedString<256> out;
    MarketplaceErrors::FormatDescription(5, format.c_str(), out);
    EXPECT_EQ(out.Length(), 255u);
}

TEST(MarketplaceErrorRecognition, OnlyTheFatalMarketplaceErrorIsFatal) {
    // Type 0, priority 3 and the title must all match. The title is compared whole and with its
    // case: the lower-case spelling and the one with a trailing underscore are both refused.
    const struct {
        i32 type, priority;
        const char* title;
        bool fatal;
    } cases[] = {
        {0, 3, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR", true},
        {1, 3, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR", false},
        {0, 2, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR", false},
        {0, 3, "STR_DIALOGTITLE_MARKETPLACE_ERROR", false},
        {0, 3, "str_dialogtitle_marketplace_critical_error", false},
        {0, 3, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR_", false},
        {-1, -1, "STR_INVALID", false},
    };
    for (const auto& c : cases) {
        // The payload's general fields carry the error: the type travels in m_iSource, the
        // priority in m_iValueC and the title in m_szOptionKey.
        CEventDataOnlineError error;
        error.m_iSource = c.type;
        error.m_iValueC = c.priority;
        error.m_szOptionKey = c.title;
        EXPECT_EQ(MarketplaceErrors::IsFatal(error), c.fatal) << c.type << " " << c.priority << " " << c.title;
        // This overload takes the raw event argument, a kind and a pointer-sized value, and must
        // agree with the typed one on every row.
        EXPECT_EQ(MarketplaceErrors::IsFatal(kEventArgPayload2, reinterpret_cast<uptr>(&error)), c.fatal);
    }
    // Another payload class, a null pointer and a plain integer equal to the fatal priority are
    // all refused, so the kind and the object must be checked before a field is read.
    CEventDataPlayer other;
    EXPECT_FALSE(MarketplaceErrors::IsFatal(kEventArgPayload2, reinterpret_cast<uptr>(&other)));
    EXPECT_FALSE(MarketplaceErrors::IsFatal(kEventArgPayload2, 0));
    EXPECT_FALSE(MarketplaceErrors::IsFatal(kEventArgInteger, 3));
}

class MarketplaceErrorsTest : public MarketplaceQueueTest {
protected:
    // One update takes the result of a finished operation and, for a request that is tried again,
    // also issues the next attempt. That is why a single Frame between two FailLast calls is
    // enough.
    void Frame() { queue.Update(kFrame); }
};

TEST_F(MarketplaceErrorsTest, AFailureWithCode0HasAnEmptyDescriptionAndAnotherCodeItsNumber) {
    queue.RequestBalanceRefresh(0);
    Frame();
    marketplace.FailLast(0);
    Frame();
    marketplace.FailLast(404);
    Frame();
    ASSERT_EQ(events.errors.size(), 2u);
    EXPECT_EQ(events.errors[0].description, "");
    // Without the game's string table the format is "%u" itself.
    EXPECT_EQ(events.errors[1].description, "404");
    // The payload's code field stays 0 even for the 404 failure; the number reaches the dialog
    // through the description alone.
    for (const SOnlineError& e : events.errors) {
        EXPECT_EQ(e.type, 0);
        EXPECT_EQ(e.code, 0);
    }
}

TEST_F(MarketplaceErrorsTest, TheErrorCountOfOneRequestEscalatesOnItsThirdFailure) {
    queue.RequestBalanceRefresh(0);
    Frame();
    const struct {
        i32 priority, option;
        const char* title;
    } expected[] = {
        {2, 0, "STR_DIALOGTITLE_MARKETPLACE_ERROR"},
        {2, 0, "STR_DIALOGTITLE_MARKETPLACE_ERROR"},
        {3, 2, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR"},
    };
    for (u32 i = 0; i < 3; ++i) {
        // The codes 500, 501 and 502 differ, so a dialog that kept the first failure's number
        // would be noticed.
        marketplace.FailLast(500 + i);
        Frame();
        ASSERT_EQ(events.errors.size(), i + 1);
        EXPECT_EQ(events.errors[i].priority, expected[i].priority) << i;
        EXPECT_EQ(events.errors[i].option, expected[i].option) << i;
        EXPECT_EQ(events.errors[i].title, expected[i].title) << i;
        EXPECT_EQ(events.errors[i].description, std::to_string(500 + i)) << "the fatal one keeps the code too";
    }
    // The request is still queued right after its third failure. The clear waits for the next
    // update, which empties the queue and leaves the owner's state at 3.
    EXPECT_EQ(queue.GetRequest(0)->GetErrorCount(), 3u);
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(owner.m_iState, 3);
}

TEST_F(MarketplaceErrorsTest, EveryEndOtherThanSuccessIsAnError) {
    const struct {
        u32 opState;
        u32 requestState;
    } cases[] = {{CAsyncOperation::STATE_CANCELLED, 5},
                 {CAsyncOperation::STATE_START_FAILED, 6},
                 {CAsyncOperation::STATE_FAILED, 7}};
    for (const auto& c : cases) {
        events.errors.clear();
        events.consumes.clear();
        // A new request in each round has no failures behind it, so no round reaches the third one
        // and its fatal dialog.
        queue.QueueItemConsume(0, 3);
        Frame();
        marketplace.FailLast(0, c.opState);
        Frame();
        ASSERT_EQ(events.consumes.size(), 1u);
        EXPECT_EQ(events.consumes[0].state, c.requestState);
        EXPECT_EQ(events.errors.size(), 1u);
        queue.Clear();
    }
}

TEST_F(MarketplaceErrorsTest, OtherErrorsLeaveTheQueueAlone) {
    queue.RequestBalanceRefresh(0);
    // Each row misses the fatal combination by one field: the type, then the title, then the
    // priority.
    const struct {
        i32 type, priority;
        const char* title;
    } others[] = {
        {1, 3, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR"},
        {0, 3, "STR_DIALOGTITLE_MARKETPLACE_ERROR"},
        {0, 2, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR"},
    };
    for (const auto& o : others) {
        CEventDataOnlineError error;
        error.m_iSource = o.type;
        error.m_iValueC = o.priority;
        error.m_szOptionKey = o.title;
        EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&error, kEventArgPayload2));
    }
    EventManager::Instance().Post(CEventName("ERROR_ONLINE"), EventArgNone);
    // Read before the next update, which would carry out a pending clear. The count after Frame
    // then shows the request still in its place.
    EXPECT_FALSE(queue.IsClearPending());
    Frame();
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(owner.m_iState, 0);
}

TEST_F(MarketplaceErrorsTest, ATimedOutOperationThatCompletesBeforeTheClearCompletesNormally) {
    // A limit of 2 seconds against the 3 advanced below puts the operation in flight past its
    // time.
    owner.m_fTimeout = 2.0f;
    queue.QueuePlayTokenConsume(0, 1);
    queue.RequestBalanceRefresh(0);
    Frame();
    Frame();
    ticks.Advance(3.0);
    // The fatal dialog leaves the clear to the next update.
    Frame();
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].description, "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE_TIMEOUT");
    marketplace.SucceedLast();
    // Stepped directly, as a front request may be once more before the clear.
    EXPECT_EQ(queue.GetRequest(0)->Process(), 4);
    EXPECT_EQ(owner.m_log, std::vector<std::string>{"tokens:1"});
    ASSERT_EQ(events.consumes.size(), 1u);
    EXPECT_EQ(events.consumes[0].state, 4u);
    // The time-out had already asked for the clear, so the late success does not save the balance
    // refresh still waiting behind it.
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u) << "the clear still follows";
    EXPECT_EQ(owner.m_iState, 3);
}

TEST_F(MarketplaceErrorsTest, ADescriptionLongerThan127IsCutInThePayload) {
    CFixedString<256> text;
    // 200 characters and one digit fit the 256-byte text whole, so the cut to 127 can only come
    // from the payload.
    MarketplaceErrors::FormatDescription(1, (std::string(200, 'd') + "%u").c_str(), text);
    MarketplaceErrors::Post(2, 0, "STR_DIALOGTITLE_MARKETPLACE_ERROR", text.c_str());
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].description, std::string(127, 'd'));
}

}  // namespace
}  // namespace marketplacetest
