// The task parameter block and the records the foundation reads: what each
// argument writes byte for byte, the growth rule and its limits, the failure
// flag, account ids, the plain records and the JSON member readers.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using taskwire::DataOf;
using taskwire::Frame;
using taskwire::Wire;

namespace {

// A record the client sends: UInt32, then String of at most 32 bytes.
class Entry : public lkSerializable {
public:
    Entry(uint32_t value, const char* name, bool fails = false) : m_value(value), m_name(name), m_fails(fails) {}
    bool serialize(lkByteBuffer& buffer) const override {
        return !m_fails && buffer.writeUInt32(m_value) && buffer.writeString(m_name, 32);
    }

    uint32_t m_value;
    const char* m_name;
    bool m_fails;
};

// Everything after the service id and the task id.
std::vector<uint8_t> Arguments(const lkTaskParams& params) {
    std::vector<uint8_t> data = DataOf(*params.getTaskBuffer());
    return data.size() < 3 ? std::vector<uint8_t>() : std::vector<uint8_t>(data.begin() + 3, data.end());
}

TEST(TaskParams, TheBlockOpensWithTheServiceAndTaskIdInABufferOfTheInitialSize) {
    struct Case {
        uint32_t initial, maximum;
        uint32_t expectedCapacity, expectedMaximum;
    };
    const Case cases[] = {
        {1024, 524391, 1024, 524391},
        {10, 50, 76, 76},
        {2000, 100, 100, 100},
        {0, 0, 76, 76},
        {100, 75, 76, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " / " << c.maximum);
        lkTaskParams params(139, 4, c.initial, c.maximum);
        EXPECT_TRUE(params.isOk());
        EXPECT_EQ(params.getMaximumSize(), c.expectedMaximum);
        const lkTaskByteBuffer& buffer = *params.getTaskBuffer();
        EXPECT_EQ(buffer.getCapacity(), c.expectedCapacity);
        EXPECT_TRUE(buffer.isTypeChecked());
        EXPECT_EQ(DataOf(buffer), (std::vector<uint8_t>{139, 3, 4}));
    }
    lkTaskParams defaults(1, 2);
    EXPECT_EQ(defaults.getInitialSize(), 1024u);
    EXPECT_EQ(defaults.getMaximumSize(), 524391u);
}

TEST(TaskParams, EachArgumentWritesItsTaggedField) {
    struct Case {
        const char* what;
        std::function<void(lkTaskParams&)> add;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"string", [](lkTaskParams& p) { p.addString("abc", 16); }, {16, 'a', 'b', 'c', 0}},
        {"string cut to its limit", [](lkTaskParams& p) { p.addString("abcdefgh", 4); }, {16, 'a', 'b', 'c', 0}},
        {"context name cut to 15", [](lkTaskParams& p) { p.addContextName("0123456789abcdefXYZ"); },
         {16, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 0}},
        {"blob", [](lkTaskParams& p) { p.addBlob("xyz", 3); }, {19, 8, 3, 0, 0, 0, 'x', 'y', 'z'}},
        {"empty blob", [](lkTaskParams& p) { p.addBlob("", 0); }, {19, 8, 0, 0, 0, 0}},
        {"account id",
         [](lkTaskParams& p) { p.addUserAccountID(lkUserAccountID(0x0102030405060708ull, "psn")); },
         {10, 8, 7, 6, 5, 4, 3, 2, 1, 16, 'p', 's', 'n', 0}},
        {"serialisable", [](lkTaskParams& p) { p.addSerializable(Entry(0x10, "e")); },
         {8, 0x10, 0, 0, 0, 16, 'e', 0}},
        {"bool", [](lkTaskParams& p) { p.addBool(true); }, {1, 1}},
        {"uchar8", [](lkTaskParams& p) { p.addUChar8(0xFE); }, {3, 0xFE}},
        {"int16", [](lkTaskParams& p) { p.addInt16(-2); }, {5, 0xFE, 0xFF}},
        {"uint16", [](lkTaskParams& p) { p.addUInt16(0xBEEF); }, {6, 0xEF, 0xBE}},
        {"int32", [](lkTaskParams& p) { p.addInt32(-3); }, {7, 0xFD, 0xFF, 0xFF, 0xFF}},
        {"uint32", [](lkTaskParams& p) { p.addUInt32(0xA1B2C3D4); }, {8, 0xD4, 0xC3, 0xB2, 0xA1}},
        {"int64", [](lkTaskParams& p) { p.addInt64(-2); }, {9, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint64", [](lkTaskParams& p) { p.addUInt64(0x1122334455667788ull); },
         {10, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"array of two uint32",
         [](lkTaskParams& p) {
             p.addArrayStart(8, 2, 4);
             p.addUInt32(1);
             p.addUInt32(2);
             p.addArrayEnd();
             p.addUInt32(3);
         },
         {108, 8, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 8, 3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkTaskParams params(6, 1);
        c.add(params);
        EXPECT_TRUE(params.isOk());
        EXPECT_FALSE(params.isArrayOpen());
        EXPECT_EQ(params.getExpectedArrayElements(), 0u);
        EXPECT_EQ(Arguments(params), c.expected);
    }
}

TEST(TaskParams, AFailedArgumentMarksTheBlockAndLaterWritesDoNothing) {
    lkTaskResult* pointers[1] = {nullptr};
    lkFeatureBanInfo records[1];
    struct Case {
        const char* what;
        std::function<void(lkTaskParams&)> add;
    };
    const Case cases[] = {
        {"null string", [](lkTaskParams& p) { p.addString(nullptr, 16); }},
        {"null blob", [](lkTaskParams& p) { p.addBlob(nullptr, 4); }},
        {"string inside an array", [](lkTaskParams& p) { p.addArrayStart(8, 1, 4); p.addString("a", 4); }},
        {"blob inside an array", [](lkTaskParams& p) { p.addArrayStart(8, 1, 4); p.addBlob("a", 1); }},
        {"serialisable inside an array", [](lkTaskParams& p) { p.addArrayStart(8, 1, 4); p.addSerializable(Entry(1, "a")); }},
        {"account inside an array", [](lkTaskParams& p) { p.addArrayStart(8, 1, 4); p.addUserAccountID(lkUserAccountID(1)); }},
        {"an array inside an array", [](lkTaskParams& p) { p.addArrayStart(8, 1, 4); p.addArrayStart(8, 1, 4); }},
        {"more elements than announced", [](lkTaskParams& p) { p.addArrayStart(8, 1, 4); p.addUInt32(1); p.addUInt32(2); }},
        {"an array end without a start", [](lkTaskParams& p) { p.addArrayEnd(); }},
        {"serialising fails", [](lkTaskParams& p) { p.addSerializable(Entry(1, "a", true)); }},
        {"results attached twice",
         [&](lkTaskParams& p) {
             p.setTaskResults(records, 1);
             p.setTaskResultPointers(pointers, 1);
         }},
        {"blob past the maximum size", [](lkTaskParams& p) {
             static const std::vector<uint8_t> big(600);
             p.addBlob(big.data(), uint32_t(big.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkTaskParams params(6, 1, 100, 600);
        c.add(params);
        EXPECT_FALSE(params.isOk());
        const uint32_t size = params.getTaskBuffer()->getDataSize();
        params.addUInt32(5);
        params.addString("more", 8);
        params.addContextName("ctx");
        EXPECT_FALSE(params.isOk());
        EXPECT_EQ(params.getTaskBuffer()->getDataSize(), size);
    }
}

TEST(TaskParams, TheBufferGrowsByAtLeastTheInitialSizeAndNeverPastTheMaximum) {
    // Every value is reserved with its tag and 73 bytes to spare.
    lkTaskParams params(6, 1, 100, 600);
    const std::vector<uint8_t> blob(480, 0x5A);
    params.addBlob(blob.data(), 40);  // 3 used + 45 + 1 + 73 needs 22 more: grows by 100
    EXPECT_TRUE(params.isOk());
    EXPECT_EQ(params.getTaskBuffer()->getCapacity(), 200u);

    params.addBlob(blob.data(), 400);  // 49 used + 405 + 1 + 73: 328 more, past the initial size
    EXPECT_TRUE(params.isOk());
    EXPECT_EQ(params.getTaskBuffer()->getCapacity(), 528u);

    params.addUInt32(1);  // 455 used + 4 + 1 + 73: 5 more, and 100 more would pass 600
    EXPECT_TRUE(params.isOk());
    EXPECT_EQ(params.getTaskBuffer()->getCapacity(), 600u);

    params.addUInt32(2);  // 460 used + 78 fits in 600
    EXPECT_TRUE(params.isOk());
    params.addBlob(blob.data(), 60);  // 465 used + 65 + 1 + 73 passes 600
    EXPECT_FALSE(params.isOk());
    EXPECT_EQ(params.getTaskBuffer()->getCapacity(), 600u);
    EXPECT_EQ(params.getTaskBuffer()->getDataSize(), 465u);

    // What was written before the growth is still there.
    const std::vector<uint8_t> data = DataOf(*params.getTaskBuffer());
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 9),
              (std::vector<uint8_t>{6, 3, 1, 19, 8, 40, 0, 0, 0}));
    EXPECT_EQ(data[9], 0x5A);
}

TEST(TaskParams, TheLobbySizesTakeABlobUpToTheirMaximum) {
    // 3 bytes of ids, then a blob's tag, its 5 bytes of length and 73 spare.
    const uint32_t largest = 524391 - 3 - 1 - 5 - 73;
    const std::vector<uint8_t> blob(largest + 1, 1);
    struct Case {
        uint32_t length;
        bool ok;
    };
    for (const Case& c : {Case{largest, true}, Case{largest + 1, false}}) {
        SCOPED_TRACE(c.length);
        lkTaskParams params(10, 3);
        params.addBlob(blob.data(), c.length);
        EXPECT_EQ(params.isOk(), c.ok);
        EXPECT_LE(params.getTaskBuffer()->getCapacity(), 524391u);
    }
}

TEST(TaskParams, ABlobOf2000BytesGrowsAFreshBlockOnce) {
    lkTaskParams params(57, 3);
    const uint32_t capacity = params.getTaskBuffer()->getCapacity();
    const uint32_t free = capacity - params.getTaskBuffer()->getDataSize();
    EXPECT_EQ(capacity, 1024u);
    EXPECT_EQ(free, 1021u);
    const std::vector<uint8_t> blob(2000, 0x33);
    params.addBlob(blob.data(), 2000);
    ASSERT_TRUE(params.isOk());
    // The blob, its tagged length, its own tag and the frame's room.
    EXPECT_EQ(params.getTaskBuffer()->getCapacity(), capacity + (2000 + 5 + 1 + 73 - free));
    EXPECT_EQ(params.getTaskBuffer()->getDataSize(), 3u + 1 + 5 + 2000);
}

TEST(TaskParams, SmallSizesAreRaisedTo76) {
    lkTaskParams params(57, 3, 10, 20);
    EXPECT_EQ(params.getMaximumSize(), 76u);
    EXPECT_EQ(params.getTaskBuffer()->getCapacity(), 76u);
    EXPECT_TRUE(params.isOk());
    EXPECT_EQ(DataOf(*params.getTaskBuffer()), (std::vector<uint8_t>{57, 3, 3}));
}

TEST(TaskParams, CharsFloatsShortNamesAndTheNoValueMarker) {
    lkTaskParams params(9, 2);
    params.addChar8('k');
    params.addFloat32(0.5f);
    params.addFloat32(2147483648.0f);
    params.addString16("a-name-of-15-ch");
    params.addString16("a-name-longer-than-15");
    params.addNaN();
    ASSERT_TRUE(params.isOk());
    std::vector<uint8_t> expected = {2, 'k', 13, 0, 0, 0, 0x3F, 20, 16};
    for (char c : std::string("a-name-of-15-ch")) expected.push_back(uint8_t(c));
    expected.push_back(0);
    expected.push_back(16);
    for (char c : std::string("a-name-longer-t")) expected.push_back(uint8_t(c));
    expected.push_back(0);
    expected.push_back(20);
    EXPECT_EQ(Arguments(params), expected);
}

TEST(TaskParams, OnlyPlainValuesGoInsideAnArray) {
    using Add = std::function<void(lkTaskParams&)>;
    const Entry entry(1, "e");
    const struct {
        const char* name;
        Add add;
    } cases[] = {
        {"string", [](lkTaskParams& p) { p.addString("x", 4); }},
        {"short name", [](lkTaskParams& p) { p.addString16("x"); }},
        {"blob", [](lkTaskParams& p) { p.addBlob("x", 1); }},
        {"no value", [](lkTaskParams& p) { p.addNaN(); }},
        {"serializable", [&entry](lkTaskParams& p) { p.addSerializable(entry); }},
        {"account", [](lkTaskParams& p) { p.addUserAccountID(lkUserAccountID(5)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lkTaskParams params(9, 2);
        params.addArrayStart(LK_TYPE_UINT32, 1, 4);
        ASSERT_TRUE(params.isOk());
        c.add(params);
        EXPECT_FALSE(params.isOk());
    }
    lkTaskParams params(9, 2);
    params.addArrayStart(LK_TYPE_UINT32, 2, 4);
    params.addUInt32(1);
    EXPECT_EQ(params.getExpectedArrayElements(), 1u);
    params.addUInt32(2);
    params.addArrayEnd();
    EXPECT_TRUE(params.isOk());
    EXPECT_EQ(params.getExpectedArrayElements(), 0u);
}

TEST(TaskParams, AnInvalidBlockStillGrowsWhenAsked) {
    lkTaskParams params(9, 2, 100, 2000);
    params.addString(nullptr, 4);
    ASSERT_FALSE(params.isOk());
    const std::vector<uint8_t> blob(300, 1);
    params.addBlob(blob.data(), 300);
    EXPECT_FALSE(params.isOk());
    EXPECT_GT(params.getTaskBuffer()->getCapacity(), 300u);
    EXPECT_EQ(params.getTaskBuffer()->getDataSize(), 3u);  // the write itself was skipped
}

TEST(TaskParams, ResultsAreAttachedOnce) {
    lkFeatureBanInfo records[3];
    lkTaskParams params(6, 1);
    params.setTaskResults(records, 3);
    EXPECT_TRUE(params.isOk());
    EXPECT_EQ(params.getTaskResults(), records);
    EXPECT_EQ(params.getCapacity(), 3u);
    params.setTaskResults(records, 2);
    EXPECT_FALSE(params.isOk());
    EXPECT_EQ(params.getCapacity(), 3u);

    // The second holder counts as attached results too, either way round.
    lkTaskResult* pointers[1] = {&records[0]};
    lkTaskParams second(6, 1);
    second.setTaskResultPointers(pointers, 1);
    EXPECT_TRUE(second.isOk());
    second.setTaskResults(records, 3);
    EXPECT_FALSE(second.isOk());
    EXPECT_EQ(second.getTaskResults(), nullptr);
}

TEST(Serializable, TheDefaultSizeIsWhatSerialisingWrites) {
    struct Huge : lkSerializable {
        bool serialize(lkByteBuffer& buffer) const override {
            static const uint8_t byte = 0;
            return buffer.writeBytes(&byte, 0x40000000) && buffer.writeBytes(&byte, 0x40000000);
        }
    };
    EXPECT_EQ(Entry(7, "abc").getSerializedSize(), 5u + 5u);
    EXPECT_EQ(Entry(7, "abc", true).getSerializedSize(), 0xFFFFFFFFu);
    EXPECT_EQ(Huge().getSerializedSize(), 0xFFFFFFFFu);
}

TEST(UserAccountID, EqualityNeedsTheUserIdAndAllTenTypeBytes) {
    struct Case {
        lkUserAccountID a, b;
        bool equal;
    };
    lkUserAccountID dirty(5, "ps");
    dirty.m_accountType[8] = 'x';  // beyond the NUL, still compared
    const Case cases[] = {
        {lkUserAccountID(5, "ps"), lkUserAccountID(5, "ps"), true},
        {lkUserAccountID(5, "ps"), lkUserAccountID(6, "ps"), false},
        {lkUserAccountID(5, "ps"), lkUserAccountID(5, "xb"), false},
        {lkUserAccountID(5, "ps"), dirty, false},
        {lkUserAccountID(), lkUserAccountID(0), true},
        {lkUserAccountID::invalid(), lkUserAccountID(~0ull), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.getUserId() << " " << c.b.getUserId();
    EXPECT_EQ(lkUserAccountID::invalid().getUserId(), ~0ull);
    EXPECT_STREQ(lkUserAccountID::invalid().getAccountType(), "");
    // The type keeps at most 9 characters.
    EXPECT_STREQ(lkUserAccountID(1, "0123456789ab").getAccountType(), "012345678");
}

TEST(UserAccountID, TheSerialisedSizeCountsTheTypeUpToItsTenBytes) {
    lkUserAccountID full(1);
    memcpy(full.m_accountType, "0123456789", 10);
    EXPECT_EQ(lkUserAccountID(1).getSerializedSize(), 11u);
    EXPECT_EQ(lkUserAccountID(1, "psn").getSerializedSize(), 14u);
    EXPECT_EQ(full.getSerializedSize(), 21u);

    // A type without its NUL is written cut to 9 characters.
    lkTaskParams params(6, 1);
    params.addUserAccountID(full);
    EXPECT_TRUE(params.isOk());
    const std::vector<uint8_t> args = Arguments(params);
    ASSERT_EQ(args.size(), 20u);
    EXPECT_EQ(std::string(args.begin() + 10, args.end()), std::string("012345678\0", 10));
}

TEST(UserAccountID, DeserialiseReadsTheTypeOnlyAfterTheUserId) {
    struct Case {
        const char* what;
        Wire wire;
        bool ok;
        uint64_t userId;
        const char* type;
    };
    const Case cases[] = {
        {"both", Wire().u64(77).str("xbl"), true, 77, "xbl"},
        {"type cut to 9", Wire().u64(77).str("abcdefghijkl"), true, 77, "abcdefghi"},
        {"no type", Wire().u64(77), false, 77, "old"},
        {"no user id", Wire().u32(77).str("xbl"), false, 1, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkUserAccountID id(1, "old");
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        EXPECT_EQ(lkUserAccountID::deserialize(*buffer, id), c.ok);
        EXPECT_EQ(id.getUserId(), c.userId);
        EXPECT_STREQ(id.getAccountType(), c.type);
    }
}

TEST(FeatureBanInfo, ReadsUInt64ThenUInt32) {
    lkFeatureBanInfo ban;
    EXPECT_EQ(ban.getFirstValue(), 0u);
    EXPECT_EQ(ban.getSecondValue(), 0u);
    EXPECT_EQ(ban.sizeOf(), sizeof(lkFeatureBanInfo));
    lkReference<lkByteBuffer> buffer = Frame(Wire().u64(0xAABBCCDDEEFF0011ull).u32(33));
    EXPECT_TRUE(ban.deserialize(*buffer));
    EXPECT_EQ(ban.getFirstValue(), 0xAABBCCDDEEFF0011ull);
    EXPECT_EQ(ban.getSecondValue(), 33u);

    lkFeatureBanInfo cut;
    lkReference<lkByteBuffer> shortBuffer = Frame(Wire().u64(9).raw({8, 1}));
    EXPECT_FALSE(cut.deserialize(*shortBuffer));
    EXPECT_EQ(cut.getFirstValue(), 9u);
    EXPECT_EQ(cut.getSecondValue(), 0u);
}

TEST(StringResult, ReadsOneStringCutToTheCallersBuffer) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"ref-123", "ref-123"},
        {"0123456789012345678901234567890123456789", "012345678901234567890123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[25];
        memset(text, 'z', sizeof(text));
        lkStringResult result(text, sizeof(text));
        lkReference<lkByteBuffer> buffer = Frame(Wire().str(c.text).u32(4));
        EXPECT_TRUE(result.deserialize(*buffer));
        EXPECT_STREQ(result.getString(), c.expected);
        // The whole string was consumed.
        uint32_t after = 0;
        EXPECT_TRUE(buffer->readUInt32(after));
        EXPECT_EQ(after, 4u);
    }
    char abc[10] = "abc";
    const lkStringResult sent(abc, sizeof abc);
    EXPECT_EQ(sent.getSerializedSize(), 5u);  // the tag, three characters and the zero
    lkTaskParams params(9, 2);
    params.addSerializable(sent);
    EXPECT_EQ(Arguments(params), (std::vector<uint8_t>{16, 'a', 'b', 'c', 0}));

    lkStringResult none(nullptr, 0);
    lkReference<lkByteBuffer> buffer = Frame(Wire().str("x"));
    EXPECT_FALSE(none.deserialize(*buffer));
}

TEST(JSONTaskResult, ReadsNumbersAsNumbersOrDecimalStrings) {
    const char* text = R"({"n": 4000000000, "s": "123", "big": 18446744073709551615, "f": 1.5, "t": true, "w": "x"})";
    lkJSON object;
    ASSERT_TRUE(object.parse(text));
    struct Case {
        const char* name;
        bool ok32;
        uint32_t value32;
        bool ok64;
        uint64_t value64;
    };
    const Case cases[] = {
        {"n", true, 4000000000u, true, 4000000000ull},
        {"s", true, 123, true, 123},
        {"big", false, 9, true, ~0ull},
        {"f", true, 1, true, 1},
        {"t", false, 9, false, 9},
        {"w", false, 9, false, 9},
        {"missing", false, 9, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t value32 = 9;
        uint64_t value64 = 9;
        EXPECT_EQ(lkJSONTaskResult::readUInt32(object, c.name, value32), c.ok32);
        EXPECT_EQ(value32, c.value32);
        EXPECT_EQ(lkJSONTaskResult::readUInt64(object, c.name, value64), c.ok64);
        EXPECT_EQ(value64, c.value64);
    }
}

TEST(JSONTaskResult, ReadsBase64StrippingQuotesAndBackslashes) {
    const char* text = R"({"plain": "aGVsbG8=", "wrapped": "\"aGVsbG8=\"", "long": "aGVsbG8gd29ybGQ=", "n": 5})";
    lkJSON object;
    ASSERT_TRUE(object.parse(text));
    struct Case {
        const char* name;
        uint32_t capacity;
        bool ok;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", 16, true, "hello"},
        {"wrapped", 16, true, "hello"},
        {"long", 5, true, "hello"},
        {"n", 16, false, ""},
        {"missing", 16, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[16] = {};
        uint32_t length = 99;
        EXPECT_EQ(lkJSONTaskResult::readBase64(object, c.name, out, c.capacity, length), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.expected);
        } else {
            EXPECT_EQ(length, 99u);
        }
    }
}

TEST(JsonValue, NumbersAndBase64OfOneValue) {
    struct NumberCase {
        const char* text;
        bool ok32;
        uint32_t u32;
        bool ok64;
        int64_t i64;
    };
    const NumberCase numbers[] = {
        {"4000000000", true, 4000000000u, true, 4000000000},
        {"\"123\"", true, 123, true, 123},
        {"-5", true, 4294967291u, true, -5},  // the C library's unsigned reading
        {"9223372036854775807", false, 0, true, 9223372036854775807},
        {"\"x\"", false, 0, false, 0},
        {"{", false, 0, false, 0},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.text);
        // The length bounds the text: what follows it is not read.
        std::string text = std::string(c.text) + "999";
        uint32_t u32 = 7;
        int64_t i64 = 7;
        EXPECT_EQ(lkJsonToUInt32(text.data(), uint32_t(std::strlen(c.text)), u32), c.ok32);
        EXPECT_EQ(lkJsonToInt64(text.data(), uint32_t(std::strlen(c.text)), i64), c.ok64);
        EXPECT_EQ(u32, c.ok32 ? c.u32 : 7u);
        EXPECT_EQ(i64, c.ok64 ? c.i64 : 7);
    }

    uint8_t out[8] = {};
    uint32_t length = 99;
    const std::string quoted = R"("\"YWJj\\")";
    ASSERT_TRUE(lkJsonToBytes(quoted.data(), uint32_t(quoted.size()), out, sizeof out, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
    ASSERT_TRUE(lkJsonToBytes("\"\"", 2, out, sizeof out, &length));
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(lkJsonToBytes("\"YWJjZGVm\"", 10, out, 4, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
    EXPECT_FALSE(lkJsonToBytes("12", 2, out, sizeof out, &length));
    EXPECT_FALSE(lkJsonToBytes(nullptr, 2, out, sizeof out, &length));
}

}  // namespace
