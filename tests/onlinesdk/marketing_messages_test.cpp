// The marketing client against the test lobby server: each request is read
// off the wire and compared byte for byte, and the server's replies are read
// back into the caller's records.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_marketing_messages.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using servicetest::Head;
using servicetest::NaN;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

namespace {

Wire MessageWire(uint64_t id, const std::string& name, const std::vector<uint8_t>& content,
                 const std::vector<uint8_t>& extra) {
    return Wire().u64(id).str(name).blob(content).blob(extra);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

std::vector<uint8_t> Content(const lkMarketingMessage& m) {
    return std::vector<uint8_t>(m.m_content, m.m_content + std::min(m.m_contentLength, lkMarketingMessage::kContentSize));
}
std::vector<uint8_t> Extra(const lkMarketingMessage& m) {
    return std::vector<uint8_t>(m.m_extra, m.m_extra + std::min(m.m_extraLength, lkMarketingMessage::kExtraSize));
}

class Marketing : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        if (HasFatalFailure()) return;
        marketing = service.getMarketing();
        ASSERT_NE(marketing, nullptr);
    }
    lkMarketing* marketing = nullptr;
};

TEST_F(Marketing, GetMessagesSendsTheTextAndEachRecordsKind) {
    lkMarketingMessage messages[2] = {lkMarketingMessage(5), lkMarketingMessage(7)};
    lkMarketingMessage one[1] = {lkMarketingMessage(9)};
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire expected;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"two kinds", [&](auto& t) { marketing->getMessages(t, "promo", messages, 2); },
         Wire().str("promo").u32(5).u32(7), 2},
        {"no text: the bare NaN tag", [&](auto& t) { marketing->getMessages(t, nullptr, messages, 2); },
         Wire().append(NaN()).u32(5).u32(7), 2},
        {"no records: the text alone", [&](auto& t) { marketing->getMessages(t, "x", nullptr, 0); },
         Wire().str("x"), 0},
        {"a text cut to 19 characters", [&](auto& t) { marketing->getMessages(t, "abcdefghijklmnopqrstuvwxyz", one, 1); },
         Wire().str("abcdefghijklmnopqrs").u32(9), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        EXPECT_EQ(task->getCapacity(), c.capacity);
        EXPECT_EQ(NextRequest(), Request(Head(104, 1), c.expected));
        task->cancel();
        Answer(0);
    }
}

TEST(MarketingRequest, TheBufferIsSizedFromTheTextAndTheRecords) {
    lkMarketingMessage messages[3];
    const uint64_t record = sizeof(lkMarketingMessage);
    EXPECT_EQ(lkMarketing::getMessagesRequestSize(nullptr, nullptr, 0), 72u);
    EXPECT_EQ(lkMarketing::getMessagesRequestSize("hello", messages, 1), 72u + 1 + 7 + record);
    EXPECT_EQ(lkMarketing::getMessagesRequestSize("abcdefghijklmnopqrs", messages, 3), 72u + 3 + 21 + 3 * record);
    // No NUL within the first 20 bytes.
    EXPECT_EQ(lkMarketing::getMessagesRequestSize("abcdefghijklmnopqrst", messages, 2), 72u + 2 + 22 + 2 * record);
}

TEST_F(Marketing, AReplyFillsTheRecordsInOrderUpToTheirNumber) {
    lkMarketingMessage messages[2] = {lkMarketingMessage(5), lkMarketingMessage(7)};
    lkReference<lkRemoteTask> task;
    marketing->getMessages(task, "promo", messages, 2);
    ASSERT_TRUE(task);
    NextRequest();
    const std::vector<uint8_t> content = Pattern(2048, 1);
    const std::vector<uint8_t> extra = Pattern(256, 2);
    Answer(3, MessageWire(0x1111, "first", content, extra)
                  .append(MessageWire(0x2222, "second", {1, 2, 3}, {}))
                  .append(MessageWire(0x3333, "third", {9}, {9})));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 3u);
    EXPECT_EQ(messages[0].m_messageId, 0x1111u);
    EXPECT_STREQ(messages[0].m_name, "first");
    EXPECT_EQ(messages[0].m_contentLength, 2048u);
    EXPECT_EQ(Content(messages[0]), content);
    EXPECT_EQ(messages[0].m_extraLength, 256u);
    EXPECT_EQ(Extra(messages[0]), extra);
    EXPECT_EQ(messages[1].m_messageId, 0x2222u);
    EXPECT_EQ(messages[1].m_contentLength, 3u);
    EXPECT_EQ(Content(messages[1]), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(messages[1].m_extraLength, 0u);
    // The kinds are the caller's; the reply never carries them.
    EXPECT_EQ(messages[0].m_kind, 5u);
    EXPECT_EQ(messages[1].m_kind, 7u);
}

TEST_F(Marketing, AnUnreadableReplyFailsTheTaskAndKeepsWhatWasRead) {
    lkMarketingMessage messages[2];
    lkReference<lkRemoteTask> task;
    marketing->getMessages(task, "promo", messages, 2);
    ASSERT_TRUE(task);
    NextRequest();
    // The second record's content is a String where a Blob belongs.
    Answer(2, MessageWire(1, "kept", {4, 5}, {6}).append(Wire().u64(2).str("cut").str("not a blob")));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    EXPECT_STREQ(messages[0].m_name, "kept");
    EXPECT_EQ(Content(messages[0]), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(messages[1].m_messageId, 2u);
    EXPECT_STREQ(messages[1].m_name, "cut");
    EXPECT_EQ(messages[1].m_contentLength, 0u);
    EXPECT_EQ(messages[1].m_extraLength, lkMarketingMessage::kExtraSize);
}

TEST_F(Marketing, ReportMessagesSendsIdKindAndNameOfEachRecord) {
    lkMarketingMessage messages[2] = {lkMarketingMessage(5), lkMarketingMessage(7)};
    messages[0].m_messageId = 0x0102030405060708ull;
    std::strcpy(messages[0].m_name, "first");
    messages[1].m_messageId = 9;
    // A name that fills its 20 bytes goes out cut to 19 characters.
    std::memset(messages[1].m_name, 'n', sizeof(messages[1].m_name));
    lkReference<lkRemoteTask> task;
    marketing->reportMessages(task, messages, 2);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getCapacity(), 0u);
    EXPECT_EQ(NextRequest(), Request(Head(104, 3), Wire()
                                                      .u32(2)
                                                      .u64(0x0102030405060708ull).u32(5).str("first")
                                                      .u64(9).u32(7).str(std::string(19, 'n'))));
    // The request was copied out: the records may change at once.
    messages[0].m_messageId = 0;
    Answer(0);
    EXPECT_EQ(task->getStatus(), LK_DONE);
}

TEST_F(Marketing, RequestsWithoutRecordsAreRefused) {
    lkMarketingMessage messages[1];
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
    };
    const Case cases[] = {
        {"report of count 0", [&](auto& t) { marketing->reportMessages(t, messages, 0); }},
        {"report without records", [&](auto& t) { marketing->reportMessages(t, nullptr, 1); }},
        {"kinds without records", [&](auto& t) { marketing->getMessages(t, "x", nullptr, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
        c.call(task);
        EXPECT_FALSE(task);
        EXPECT_TRUE(Quiet());
    }
}

// The record on its own.

TEST(MarketingMessage, ABlobLongerThanItsRoomKeepsWhatFitsAndTheNextFieldStillReads) {
    const std::vector<uint8_t> content = Pattern(3000, 3);
    const std::vector<uint8_t> extra = Pattern(300, 4);
    lkReference<lkByteBuffer> buffer =
        Frame(MessageWire(1, "long", content, extra).append(MessageWire(2, "next", {7}, {8})));
    lkMarketingMessage first, second;
    ASSERT_TRUE(first.deserialize(*buffer));
    EXPECT_EQ(first.m_contentLength, lkMarketingMessage::kContentSize);
    EXPECT_EQ(Content(first), std::vector<uint8_t>(content.begin(), content.begin() + 2048));
    EXPECT_EQ(first.m_extraLength, lkMarketingMessage::kExtraSize);
    EXPECT_EQ(Extra(first), std::vector<uint8_t>(extra.begin(), extra.begin() + 256));
    ASSERT_TRUE(second.deserialize(*buffer));
    EXPECT_EQ(second.m_messageId, 2u);
    EXPECT_STREQ(second.m_name, "next");
    EXPECT_EQ(Content(second), std::vector<uint8_t>{7});
}

TEST(MarketingMessage, ABlobDeclaredPastTheReplyFails) {
    Wire wire = Wire().u64(1).str("short").raw({19}).u32(5000);
    wire.bytes.resize(wire.bytes.size() + 2100, 0xEE);
    lkReference<lkByteBuffer> buffer = Frame(wire);
    lkMarketingMessage message;
    EXPECT_FALSE(message.deserialize(*buffer));
    EXPECT_EQ(message.m_contentLength, 0u);
    EXPECT_EQ(message.m_extraLength, lkMarketingMessage::kExtraSize);
}

TEST(MarketingMessage, ANewRecordOffersItsRoomAndWritesItsKind) {
    lkMarketingMessage message(0xABCD);
    EXPECT_EQ(message.m_contentLength, 2048u);
    EXPECT_EQ(message.m_extraLength, 256u);
    EXPECT_EQ(lkMarketingMessage().m_kind, 0u);
    lkReference<lkByteBuffer> out = lkMakeReference<lkByteBuffer>(16u, true);
    ASSERT_TRUE(message.writeKind(*out));
    EXPECT_EQ(taskwire::DataOf(*out), Wire().u32(0xABCD).bytes);
}

}  // namespace
