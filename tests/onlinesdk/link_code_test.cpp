// The link-code service: its two requests byte for byte against the test
// lobby server, and its link records read back from replies.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/services/lk_service_records.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using servicetest::Bool;
using servicetest::Head;
using servicetest::NaN;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

// The data length goes twice, once as a plain number ahead of the blob and once inside the blob
// itself; the reader takes them in turn, so a record can fail between the two.
Wire LinkRecord(uint64_t account, uint32_t value, const std::string& name, const std::vector<uint8_t>& data) {
    return Wire().u64(account).u32(value).str(name).u32(uint32_t(data.size())).blob(data);
}

// Bytes 1, 8, 15 and so on, modulo 256. As 7 is odd, 256 bytes in a row are all different, so data
// that is shifted or cut in the wrong place does not match.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 7 + 1);
    return out;
}

class LinkCode : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        link = service.getLinkCode("lnk");
        ASSERT_NE(link, nullptr);
    }
    lkLinkCode* link = nullptr;
};

TEST_F(LinkCode, PublishingSendsTheNameTheUserTheValuesTheDataAndTheFlag) {
    const std::vector<uint8_t> data = Pattern(106);
    const uint32_t values[] = {5, 0xFFFFFFFEu};
    lkLinkExtended results[2];
    lkReference<lkRemoteTask> task;
    link->publishLink(task, 0x0102030405060708ull, values, results, 2, data.data(), 106, true);
    ASSERT_TRUE(task);
    // On the wire the count stands ahead of the values, and the data follows as a blob with no
    // separate length before it, unlike in a link record.
    EXPECT_EQ(NextRequest(), Request(Head(57, 3), Wire()
                                                      .str("lnk")
                                                      .u64(0x0102030405060708ull)
                                                      .u32(2)
                                                      .u32(5)
                                                      .u32(0xFFFFFFFEu)
                                                      .blob(data)
                                                      .append(Bool(true))));
    Answer(2, Wire().append(LinkRecord(11, 1, "first", {})).append(LinkRecord(12, 2, "second", {})));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(results[0].m_accountId, 11u);
    EXPECT_STREQ(results[1].m_name, "second");
    EXPECT_EQ(results[1].m_value, 2u);
}

TEST_F(LinkCode, TheDataIsTheNoValueMarkerWhenEmptyAndCutAt256) {
    const std::vector<uint8_t> data = Pattern(300);
    struct Case {
        const char* what;
        uint32_t length;
        Wire expected;
    };
    // The length decides the form: 0 bytes give the one-byte marker instead of an empty blob, 1
    // and 256 go whole, and 300 are cut to the first 256 without the call failing.
    const Case cases[] = {
        {"no data", 0, NaN()},
        {"256 bytes", 256, Wire().blob(std::vector<uint8_t>(data.begin(), data.begin() + 256))},
        {"300 bytes cut", 300, Wire().blob(std::vector<uint8_t>(data.begin(), data.begin() + 256))},
        {"one byte", 1, Wire().blob({data[0]})},
    };
    for (const Case& c : cases) {
        lkLinkExtended result;
        const uint32_t value = 9;
        lkReference<lkRemoteTask> task;
        link->publishLink(task, 77, &value, &result, 1, data.data(), c.length, false);
        ASSERT_TRUE(task) << c.what;
        EXPECT_EQ(NextRequest(),
                  Request(Head(57, 3), Wire().str("lnk").u64(77).u32(1).u32(9).append(c.expected).append(Bool(false))))
            << c.what;
        Answer(0);
    }
}

TEST_F(LinkCode, GettingLinksSendsTheNameTheValueAndEachName) {
    const char* names[] = {"alpha", "beta"};
    lkLinkExtended results[2];
    uint8_t first[106] = {};
    uint8_t second[106] = {};
    // m_dataLength works both ways: before the request it is the room at m_data, after the reply
    // the length of the data received. Here 106 stays 106 for the first record and becomes 3 for
    // the second.
    results[0].m_data = first;
    results[0].m_dataLength = sizeof(first);
    results[1].m_data = second;
    results[1].m_dataLength = sizeof(second);
    lkReference<lkRemoteTask> task;
    link->getLinks(task, 0xA5, names, results, 2);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(57, 4), Wire().str("lnk").u32(0xA5).u32(2).str("alpha").str("beta")));

    const std::vector<uint8_t> data = Pattern(106);
    Answer(2, Wire()
                  .append(LinkRecord(0x1111222233334444ull, 3, "alpha", data))
                  .append(LinkRecord(5, 4, "beta", {1, 2, 3})));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(results[0].m_accountId, 0x1111222233334444ull);
    EXPECT_EQ(results[0].m_value, 3u);
    EXPECT_STREQ(results[0].m_name, "alpha");
    EXPECT_EQ(results[0].m_dataLength, 106u);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 106), data);
    EXPECT_EQ(results[1].m_dataLength, 3u);
    EXPECT_EQ(second[2], 3);
}

TEST_F(LinkCode, NoNamesSendsACountOfZeroAndAttachesNoResults) {
    lkReference<lkRemoteTask> task;
    // Null arrays are accepted with a count of 0. The request still goes out with its zero count,
    // and the task ends as done with no results.
    link->getLinks(task, 7, nullptr, nullptr, 0);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(57, 4), Wire().str("lnk").u32(7).u32(0)));
    EXPECT_EQ(task->getCapacity(), 0u);
    Answer(0);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 0u);
}

TEST_F(LinkCode, ANameOf64CharactersOrMoreIsCutToTheLimit) {
    // Of 70 characters 63 are sent, the same longest name a link record may bring back; a longer
    // name is cut here, but refused when read.
    const std::string longName(70, 'n');
    const char* names[] = {longName.c_str()};
    lkLinkExtended result;
    lkReference<lkRemoteTask> task;
    link->getLinks(task, 1, names, &result, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(57, 4), Wire().str("lnk").u32(1).u32(1).str(std::string(63, 'n'))));
}

TEST(LinkCodeClient, TheNameIsCutTo15CharactersAndClearForgetsTheManager) {
    // The manager is just a non-null address, that of the link object itself, so no request may
    // start before clear() has set it to null. The 19-character name keeps its first 15.
    lkLinkCode link(reinterpret_cast<lkRemoteTaskManager*>(&link), "0123456789abcdefXYZ");
    EXPECT_STREQ(link.getContextName(), "0123456789abcde");
    link.clear();
    EXPECT_EQ(link.getTaskManager(), nullptr);
    // Without a manager nothing starts.
    lkReference<lkRemoteTask> task(new lkRemoteTask());
    link.getLinks(task, 1, nullptr, nullptr, 0);
    EXPECT_FALSE(task);
}

TEST(LinkExtended, ABlobLongerThanTheCapacityFillsItAndReportsTheFullLength) {
    const std::vector<uint8_t> data = Pattern(40);
    uint8_t destination[16];
    // The array has 16 bytes but the record is told of 10. A copy running one byte too far would
    // put 71 at index 10 in place of 0xEE.
    std::memset(destination, 0xEE, sizeof(destination));
    lkLinkExtended record;
    record.m_data = destination;
    record.m_dataLength = 10;
    lkReference<lkByteBuffer> reply = Frame(LinkRecord(1, 2, "x", data).append(LinkRecord(3, 4, "next", {5})));
    ASSERT_TRUE(record.deserialize(*reply));
    // The reported length may exceed what was copied: 40 here, with 10 bytes filled. A caller must
    // compare it with its own capacity before reading that many bytes.
    EXPECT_EQ(record.m_dataLength, 40u);
    EXPECT_EQ(std::vector<uint8_t>(destination, destination + 10), std::vector<uint8_t>(data.begin(), data.begin() + 10));
    EXPECT_EQ(destination[10], 0xEE) << "nothing past the capacity";
    // The rest of the long blob is stepped over: the next record reads.
    uint8_t nextData[4] = {};
    lkLinkExtended next;
    next.m_data = nextData;
    next.m_dataLength = sizeof(nextData);
    ASSERT_TRUE(next.deserialize(*reply));
    EXPECT_EQ(next.m_accountId, 3u);
    EXPECT_STREQ(next.m_name, "next");
    EXPECT_EQ(next.m_dataLength, 1u);
    EXPECT_EQ(nextData[0], 5);
}

TEST(LinkExtended, ReadingStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        Wire wire;
        bool ok;
        uint32_t dataLength;
    };
    // The last column shows how far the read came. It stays at the capacity 8 until the blob is
    // reached, so an unread value, name or announced length leaves it alone; a missing blob makes
    // it 0 even though 1 was announced, and a blob cut short leaves its stated 4 although two
    // bytes came.
    const Case cases[] = {
        {"whole record", LinkRecord(1, 2, std::string(63, 'a'), {9, 9}), true, 2},
        {"name of 64 characters", LinkRecord(1, 2, std::string(64, 'a'), {9}), false, 8},
        {"no value", Wire().u64(1), false, 8},
        {"no announced length", Wire().u64(1).u32(2).str("a"), false, 8},
        {"no blob", Wire().u64(1).u32(2).str("a").u32(1), false, 0},
        {"blob cut short", Wire().u64(1).u32(2).str("a").u32(4).raw({19, 8}).le(4, 4).raw({1, 2}), false, 4},
    };
    for (const Case& c : cases) {
        uint8_t destination[8] = {};
        lkLinkExtended record;
        record.m_data = destination;
        record.m_dataLength = sizeof(destination);
        lkReference<lkByteBuffer> reply = Frame(c.wire);
        EXPECT_EQ(record.deserialize(*reply), c.ok) << c.what;
        EXPECT_EQ(record.m_dataLength, c.dataLength) << c.what;
    }
    // With no destination only the length is taken.
    lkLinkExtended lengthOnly;
    // The 77 behind the record proves that all 30 blob bytes were stepped over, although there was
    // nowhere to put them.
    lkReference<lkByteBuffer> reply = Frame(LinkRecord(1, 2, "a", Pattern(30)).u32(77));
    ASSERT_TRUE(lengthOnly.deserialize(*reply));
    EXPECT_EQ(lengthOnly.m_dataLength, 30u);
    uint32_t after = 0;
    EXPECT_TRUE(reply->readUInt32(after));
    EXPECT_EQ(after, 77u);
    // The size of the object in memory, not of the record on the wire.
    EXPECT_EQ(lengthOnly.sizeOf(), sizeof(lkLinkExtended));
}

}  // namespace
