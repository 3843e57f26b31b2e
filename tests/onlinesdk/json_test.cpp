#include "online/sdk/lobby/lk_json.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string Extent(const lkJSON& view) { return std::string(view.getStart(), view.getEnd()); }

std::string Escape(const std::string& text) {
    const size_t n = lkJSON::escapeString(text.c_str(), nullptr, 0);
    std::string out(n + 1, '\0');
    EXPECT_EQ(lkJSON::escapeString(text.c_str(), out.data(), out.size()), n);
    out.resize(n);
    return out;
}

std::string Unescape(const std::string& text) {
    const size_t n = lkJSON::unescapeString(text.data(), text.size(), nullptr, 0);
    std::string out(n + 1, '\0');
    EXPECT_EQ(lkJSON::unescapeString(text.data(), text.size(), out.data(), out.size()), n);
    out.resize(n);
    return out;
}

// ------------------------------------------------------------ reader

TEST(JsonReader, KindsAndExtents) {
    const struct {
        const char* text;
        lkJSONKind kind;
        const char* extent;
        bool fraction;
        uint32_t count;
    } cases[] = {
        {"  12, 3", LK_JSON_NUMBER, "12", false, 1},
        {"-0.25e+3x", LK_JSON_NUMBER, "-0.25e+3", true, 1},
        {"007", LK_JSON_NUMBER, "0", false, 1},
        {"1E5]", LK_JSON_NUMBER, "1E5", false, 1},
        {"\"a\\\"b\" tail", LK_JSON_STRING, "\"a\\\"b\"", false, 1},
        {"\"open", LK_JSON_STRING, "\"open", false, 1},
        {"\"ends in \\", LK_JSON_STRING, "\"ends in \\", false, 1},
        {"true,", LK_JSON_BOOLEAN, "true", false, 1},
        {"false}", LK_JSON_BOOLEAN, "false", false, 1},
        {"null ", LK_JSON_NULL, "null", false, 1},
        {"tru", LK_JSON_BOOLEAN, "", false, 1},
        {"nil", LK_JSON_NULL, "", false, 1},
        {"\t\r\n[1, [2, 3], {\"a\": \"]\"}] 4", LK_JSON_ARRAY, "[1, [2, 3], {\"a\": \"]\"}]", false, 3},
        {"[]", LK_JSON_ARRAY, "[]", false, 0},
        {"[ ]", LK_JSON_ARRAY, "[ ]", false, 0},
        {"[ 1 ]", LK_JSON_ARRAY, "[ 1 ]", false, 1},
        {"[\",\"]", LK_JSON_ARRAY, "[\",\"]", false, 1},
        {"[1, 2", LK_JSON_ARRAY, "[1, 2", false, 2},
        {"{\"a\": 1, \"b\": {\"c\": 2, \"d\": 3}, \"e:\": \"x:y\"}", LK_JSON_OBJECT,
         "{\"a\": 1, \"b\": {\"c\": 2, \"d\": 3}, \"e:\": \"x:y\"}", false, 3},
        {"{}", LK_JSON_OBJECT, "{}", false, 0},
    };
    for (const auto& c : cases) {
        lkJSON view;
        ASSERT_TRUE(view.parse(c.text)) << c.text;
        EXPECT_TRUE(view.isValid());
        EXPECT_EQ(view.getKind(), c.kind) << c.text;
        EXPECT_EQ(Extent(view), c.extent) << c.text;
        EXPECT_EQ(view.hasFraction(), c.fraction) << c.text;
        EXPECT_EQ(view.getCount(), c.count) << c.text;
    }
}

TEST(JsonReader, NoValueClearsTheView) {
    for (const char* text : {"", "   ", "x", "]", "}", ":", "\v1"}) {
        lkJSON view;
        ASSERT_TRUE(view.parse("[1]"));
        EXPECT_FALSE(view.parse(text)) << text;
        EXPECT_FALSE(view.isValid());
        EXPECT_EQ(view.getKind(), LK_JSON_NULL);
        EXPECT_EQ(view.getStart(), nullptr);
        EXPECT_EQ(view.getEnd(), nullptr);
        EXPECT_EQ(view.getCount(), 0u);
    }
    lkJSON view;
    EXPECT_FALSE(view.parse(nullptr));
}

TEST(JsonReader, ANewViewIsEmptyAndResetClearsTheExtent) {
    lkJSON view;
    EXPECT_EQ(view.getKind(), LK_JSON_NULL);
    EXPECT_EQ(view.getStart(), nullptr);
    EXPECT_FALSE(view.isValid());
    EXPECT_EQ(view.getCount(), 0u);
    ASSERT_TRUE(view.parse("{\"a\": 1}"));
    view.reset();
    EXPECT_EQ(view.getStart(), nullptr);
    EXPECT_EQ(view.getEnd(), nullptr);
    uint32_t a = 0;
    EXPECT_FALSE(view.getUInt32("a", a));
}

TEST(JsonReader, MemberLookupStaysAtItsOwnLevel) {
    const char* text = "{\"b\": {\"a\": 2}, \"a\": 1}";
    lkJSON object;
    ASSERT_TRUE(object.parse(text));
    uint32_t a = 0;
    ASSERT_TRUE(object.getUInt32("a", a));
    EXPECT_EQ(a, 1u);
    lkJSON b;
    ASSERT_TRUE(object.getMember("b", b));
    EXPECT_TRUE(b.isObject());
    ASSERT_TRUE(b.getUInt32("a", a));
    EXPECT_EQ(a, 2u);
    EXPECT_FALSE(b.hasMember("b"));
}

TEST(JsonReader, MemberLookup) {
    const char* text =
        "{ \"s\" : \"v:1\", \"arr\": [1, {\"x\": 9}], \"q\\\"uote\": 5, \"tab\\t\": 6,"
        " \"caf\\u00e9\": 7, \"\\u0061\": 8, \"ok\": true, \"no\": false, \"n\": null }";
    lkJSON object;
    ASSERT_TRUE(object.parse(text));
    EXPECT_EQ(object.getCount(), 9u);
    const struct {
        const char* name;
        bool found;
        const char* extent;
    } cases[] = {
        {"s", true, "\"v:1\""},
        {"arr", true, "[1, {\"x\": 9}]"},
        {"q\"uote", true, "5"},
        {"tab\t", true, "6"},
        {"caf\xC3\xA9", true, "7"},
        // A name written with an escape the escaper does not produce.
        {"a", false, ""},
        {"ok", true, "true"},
        {"n", true, "null"},
        {"x", false, ""},
        {"v:1", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        lkJSON member;
        EXPECT_EQ(object.getMember(c.name, member), c.found) << c.name;
        EXPECT_EQ(object.hasMember(c.name), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(Extent(member), c.extent) << c.name;
        } else {
            EXPECT_EQ(member.getStart(), nullptr);
        }
    }
    bool flag = false;
    ASSERT_TRUE(object.getBool("ok", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(object.getBool("no", flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(object.getBool("s", flag));
    EXPECT_FALSE(object.getBool("n", flag));
}

TEST(JsonReader, LookupIntoTheSameView) {
    lkJSON view;
    ASSERT_TRUE(view.parse("{\"a\": {\"b\": [7, 8]}}"));
    ASSERT_TRUE(view.getMember("a", view));
    ASSERT_TRUE(view.getMember("b", view));
    ASSERT_TRUE(view.getElement(1, view));
    EXPECT_EQ(Extent(view), "8");
}

TEST(JsonReader, LookupKeysLongerThanTheLimitAreNeverFound) {
    const std::string longest(252, 'k');
    const std::string text = "{\"" + longest + "\": 1, \"" + longest + "k\": 2}";
    lkJSON object;
    ASSERT_TRUE(object.parse(text.c_str()));
    uint32_t value = 0;
    ASSERT_TRUE(object.getUInt32(longest.c_str(), value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(object.hasMember((longest + "k").c_str()));
    // The limit counts the escaped form: 126 quotes escape to 252 bytes.
    const std::string quotes(126, '"');
    const std::string quoted = "{\"" + Escape(quotes) + "\": 3}";
    ASSERT_TRUE(object.parse(quoted.c_str()));
    ASSERT_TRUE(object.getUInt32(quotes.c_str(), value));
    EXPECT_EQ(value, 3u);
    EXPECT_FALSE(object.hasMember((quotes + "\"").c_str()));
}

TEST(JsonReader, MalformedObjectsFailTheLookupWithoutLooping) {
    for (const char* text : {"{\"a\" 1, \"b\": 2}", "{x: 1, \"b\": 2}", "{\"a\": tru, \"b\": 2}", "{\"a\":",
                             "{\"a\": 1, \"b\"", "{,\"b\": 2}"}) {
        lkJSON object;
        ASSERT_TRUE(object.parse(text)) << text;
        lkJSON member;
        // Whatever is found, the scan ends inside the text.
        if (object.getMember("b", member)) {
            EXPECT_EQ(Extent(member), "2") << text;
        }
    }
    lkJSON object;
    ASSERT_TRUE(object.parse("{\"a\" 1, \"b\": 2}"));
    uint32_t b = 0;
    // A missing ':' is stepped over.
    ASSERT_TRUE(object.getUInt32("b", b));
    EXPECT_EQ(b, 2u);
    ASSERT_TRUE(object.parse("{x: 1, \"b\": 2}"));
    EXPECT_FALSE(object.hasMember("b"));
    lkJSON number;
    ASSERT_TRUE(number.parse("5"));
    EXPECT_FALSE(number.hasMember("b"));
}

TEST(JsonReader, IntegerConversions) {
    const struct {
        const char* value;
        bool ok32;
        uint32_t u32;
    } unsignedCases[] = {
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-1", true, 4294967295u},
        {"-4294967295", true, 1},
        {"-4294967296", false, 0},
        {"\"17\"", true, 17},
        {"\" +18\"", true, 18},
        {"\"abc\"", false, 0},
        {"\"\"", false, 0},
        {"2.5", true, 2},
        {"1e3", true, 1},
        {"-", false, 0},
        {"true", false, 0},
        {"null", false, 0},
        {"[1]", false, 0},
        {"{\"x\": 1}", false, 0},
    };
    for (const auto& c : unsignedCases) {
        const std::string text = std::string("{\"v\": ") + c.value + "}";
        lkJSON object;
        ASSERT_TRUE(object.parse(text.c_str()));
        uint32_t value = 12345;
        errno = 0;
        EXPECT_EQ(object.getUInt32("v", value), c.ok32) << c.value;
        EXPECT_EQ(errno, 0) << c.value;
        EXPECT_EQ(value, c.ok32 ? c.u32 : 12345u) << c.value;
    }

    const struct {
        const char* value;
        bool ok;
        int32_t i32;
    } signedCases[] = {
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"\"-42\"", true, -42},
        {"-7.9", true, -7},
        {"\"x\"", false, 0},
    };
    for (const auto& c : signedCases) {
        const std::string text = std::string("{\"v\": ") + c.value + "}";
        lkJSON object;
        ASSERT_TRUE(object.parse(text.c_str()));
        int32_t value = 12345;
        EXPECT_EQ(object.getInt32("v", value), c.ok) << c.value;
        EXPECT_EQ(value, c.ok ? c.i32 : 12345) << c.value;
    }
}

TEST(JsonReader, SixtyFourBitConversions) {
    lkJSON view;
    uint64_t u = 0;
    int64_t i = 0;
    ASSERT_TRUE(view.parse("18446744073709551615"));
    ASSERT_TRUE(view.asUInt64(u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(view.asInt64(i));
    ASSERT_TRUE(view.parse("18446744073709551616"));
    errno = 0;
    EXPECT_FALSE(view.asUInt64(u));
    EXPECT_EQ(errno, 0);
    ASSERT_TRUE(view.parse("-1"));
    ASSERT_TRUE(view.asUInt64(u));
    EXPECT_EQ(u, UINT64_MAX);
    ASSERT_TRUE(view.asInt64(i));
    EXPECT_EQ(i, -1);
    ASSERT_TRUE(view.parse("\"-9223372036854775808\""));
    ASSERT_TRUE(view.asInt64(i));
    EXPECT_EQ(i, INT64_MIN);
    ASSERT_TRUE(view.parse("{\"id\": \"12345678901234\"}"));
    ASSERT_TRUE(view.getUInt64("id", u));
    EXPECT_EQ(u, 12345678901234u);
    uint32_t u32 = 0;
    EXPECT_FALSE(view.getUInt32("id", u32));
}

TEST(JsonReader, StringsAreUnescapedIntoABufferThatFits) {
    lkJSON object;
    ASSERT_TRUE(object.parse("{\"ten\": \"0123456789\", \"esc\": \"a\\nb\\u00e9\\/\", \"n\": 5, \"open\": \"ab"));
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_FALSE(object.getString("ten", buffer, 10));
    EXPECT_EQ(buffer[0], '#');
    ASSERT_TRUE(object.getString("ten", buffer, 11));
    EXPECT_STREQ(buffer, "0123456789");
    ASSERT_TRUE(object.getString("esc", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "a\nb\xC3\xA9/");
    EXPECT_FALSE(object.getString("n", buffer, sizeof buffer));
    EXPECT_FALSE(object.getString("missing", buffer, sizeof buffer));
    // A string that the text's end closes holds what stands before it.
    ASSERT_TRUE(object.getString("open", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ab");
}

TEST(JsonReader, Elements) {
    lkJSON array;
    ASSERT_TRUE(array.parse("[ 10 , \"x,y\" ,[1,2], {\"k\": [3]}, true ]"));
    EXPECT_EQ(array.getCount(), 5u);
    const char* extents[] = {"10", "\"x,y\"", "[1,2]", "{\"k\": [3]}", "true"};
    for (uint32_t i = 0; i < 5; ++i) {
        lkJSON element;
        ASSERT_TRUE(array.getElement(i, element)) << i;
        EXPECT_EQ(Extent(element), extents[i]) << i;
    }
    lkJSON element;
    EXPECT_FALSE(array.getElement(5, element));
    EXPECT_EQ(element.getStart(), nullptr);
    ASSERT_TRUE(array.parse("[]"));
    EXPECT_FALSE(array.getElement(0, element));
    ASSERT_TRUE(array.parse("[1 2]"));
    EXPECT_FALSE(array.getElement(1, element));
    ASSERT_TRUE(array.parse("[1,]"));
    EXPECT_FALSE(array.getElement(1, element));
    ASSERT_TRUE(array.parse("{\"a\": 1}"));
    EXPECT_FALSE(array.getElement(0, element));
}

// ----------------------------------------------------------- escaping

TEST(JsonEscaping, EscapedForms) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"plain / text~\x7F", "plain / text~\x7F"},
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"\x01\x1F\x0B", "\\u0001\\u001f\\u000b"},
        {"\xC3\xA9", "\\u00e9"},
        {"\xE2\x82\xAC", "\\u20ac"},
        {"\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
        {"a\x80z", "a\\u0000z"},
        {"\xFF", "\\u0000"},
        // A sequence cut short by the text's end.
        {"\xE2\x82", "\\u0000\\u0000"},
        {"\xF0", "\\u0000"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Escape(c.text), c.escaped) << c.escaped;
}

TEST(JsonEscaping, UnescapedForms) {
    const struct {
        std::string text;
        std::string unescaped;
    } cases[] = {
        {"a\\nb\\rc\\td\\be\\ff", "a\nb\rc\td\be\ff"},
        {"\\\"\\\\\\/\\q", "\"\\/q"},
        {"\\u0041\\u00e9\\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        // Lone surrogates are encoded by themselves.
        {"\\ud83d", "\xED\xA0\xBD"},
        {"\\ude00x", "\xED\xB8\x80x"},
        {"\\ud83d\\u0041", "\xED\xA0\xBD" "A"},
        {"\\u0000", std::string(1, '\0')},
        {"\\u12", "u12"},
        {"end\\", "end\\"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Unescape(c.text), c.unescaped) << c.text;
}

TEST(JsonEscaping, RoundTripOfEscapedText) {
    const std::string text = "\"quote\" \\ \t\x01 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 /";
    EXPECT_EQ(Unescape(Escape(text)), text);
}

TEST(JsonEscaping, TooSmallOrNullBuffersGetNothing) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(lkJSON::escapeString("a\"b", buffer, 4), 4u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(lkJSON::escapeString("a\"b", buffer, 5), 4u);
    EXPECT_STREQ(buffer, "a\\\"b");
    EXPECT_EQ(lkJSON::escapeString("a\"b", nullptr, 100), 4u);
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(lkJSON::unescapeString("a\\nb", 4, buffer, 3), 3u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(lkJSON::unescapeString("a\\nb", 4, buffer, 4), 3u);
    EXPECT_STREQ(buffer, "a\nb");
    // Only the given length is read.
    EXPECT_EQ(lkJSON::unescapeString("abc\"def", 3, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
}

// ------------------------------------------------------------- writer

TEST(JsonWriter, WritesOneFlatObject) {
    char buffer[128];
    lkJSONWriter writer(buffer, sizeof buffer);
    EXPECT_FALSE(writer.isComplete());
    ASSERT_TRUE(writer.beginObject());
    EXPECT_FALSE(writer.isComplete());
    ASSERT_TRUE(writer.addString("name", "Al \"Ace\"\n"));
    EXPECT_STREQ(buffer, "{\"name\": \"Al \\\"Ace\\\"\\n\"");
    ASSERT_TRUE(writer.addUInt64("id", 18446744073709551615ull, true));
    ASSERT_TRUE(writer.addUInt64("n\xC3\xA9", 0, false));
    ASSERT_TRUE(writer.endObject());
    EXPECT_TRUE(writer.isComplete());
    EXPECT_STREQ(buffer,
                 "{\"name\": \"Al \\\"Ace\\\"\\n\", \"id\": \"18446744073709551615\", \"n\\u00e9\": 0}");
    EXPECT_EQ(writer.getLength(), std::strlen(buffer));
    // What it writes, the reader reads back.
    lkJSON object;
    ASSERT_TRUE(object.parse(buffer));
    char name[16];
    ASSERT_TRUE(object.getString("name", name, sizeof name));
    EXPECT_STREQ(name, "Al \"Ace\"\n");
    uint64_t id = 0;
    ASSERT_TRUE(object.getUInt64("id", id));
    EXPECT_EQ(id, 18446744073709551615ull);
    uint32_t n = 1;
    ASSERT_TRUE(object.getUInt32("n\xC3\xA9", n));
    EXPECT_EQ(n, 0u);
}

TEST(JsonWriter, RoomChecksCountEveryByteAndTheNul) {
    {
        char buffer[16];
        lkJSONWriter writer(buffer, sizeof buffer);
        ASSERT_TRUE(writer.beginObject());
        EXPECT_EQ(writer.getLength(), 1u);
        EXPECT_FALSE(writer.addString("abc", "hello"));
        EXPECT_STREQ(buffer, "{");
        EXPECT_EQ(writer.getLength(), 1u);
    }
    for (size_t capacity : {17u, 18u}) {
        char buffer[18];
        lkJSONWriter writer(buffer, capacity);
        ASSERT_TRUE(writer.beginObject());
        ASSERT_TRUE(writer.addString("abc", "hello"));
        EXPECT_EQ(writer.getLength(), 15u);
        EXPECT_STREQ(buffer, "{\"abc\": \"hello\"");
        EXPECT_EQ(writer.endObject(), capacity >= 18) << capacity;
        EXPECT_EQ(writer.isComplete(), capacity >= 18) << capacity;
    }
    // A second member needs 2 more for its comma; an unquoted number 2 less.
    const struct {
        size_t capacity;
        bool quoted;
        bool ok;
    } numbers[] = {
        // "{" + "\"a\": 1" (6) = 7, then ", \"b\": 23" needs 7 + 2 + 1 + 2 + 5 = 17 < capacity.
        {17, false, false},
        {18, false, true},
        // Quoted: 7 + 2 + 1 + 2 + 7 = 19 < capacity.
        {19, true, false},
        {20, true, true},
    };
    for (const auto& c : numbers) {
        char buffer[32];
        lkJSONWriter writer(buffer, c.capacity);
        ASSERT_TRUE(writer.beginObject());
        ASSERT_TRUE(writer.addUInt64("a", 1, false));
        EXPECT_EQ(writer.getLength(), 7u);
        EXPECT_EQ(writer.addUInt64("b", 23, c.quoted), c.ok) << c.capacity;
        EXPECT_STREQ(buffer, c.ok ? (c.quoted ? "{\"a\": 1, \"b\": \"23\"" : "{\"a\": 1, \"b\": 23") : "{\"a\": 1")
            << c.capacity;
    }
    // beginObject needs L + 2 < capacity.
    char tiny[3];
    lkJSONWriter two(tiny, 2);
    EXPECT_FALSE(two.beginObject());
    lkJSONWriter three(tiny, 3);
    EXPECT_TRUE(three.beginObject());
}

TEST(JsonWriter, EscapedLengthsDecideTheRoom) {
    // A 1-byte name escaping to 6: 1 + 6 + 0 + 7 = 14 < capacity.
    for (size_t capacity : {14u, 15u}) {
        char buffer[16];
        lkJSONWriter writer(buffer, capacity);
        ASSERT_TRUE(writer.beginObject());
        EXPECT_EQ(writer.addString("\x01", ""), capacity == 15) << capacity;
    }
}

TEST(JsonWriter, StructureRules) {
    char buffer[64];
    lkJSONWriter writer(buffer, sizeof buffer);
    EXPECT_FALSE(writer.addString("a", "b"));
    EXPECT_FALSE(writer.addUInt64("a", 1, false));
    EXPECT_FALSE(writer.endObject());
    EXPECT_EQ(writer.getLength(), 0u);
    ASSERT_TRUE(writer.beginObject());
    EXPECT_FALSE(writer.addString(nullptr, "b"));
    EXPECT_FALSE(writer.addString("a", nullptr));
    ASSERT_TRUE(writer.endObject());
    EXPECT_FALSE(writer.endObject());
    EXPECT_STREQ(buffer, "{}");

    char deep[128];
    lkJSONWriter nested(deep, sizeof deep);
    for (uint32_t i = 0; i < lkJSONWriter::kMaxDepth; ++i) ASSERT_TRUE(nested.beginObject()) << i;
    EXPECT_FALSE(nested.beginObject());
    EXPECT_EQ(nested.getDepth(), 32u);
    for (uint32_t i = 0; i < lkJSONWriter::kMaxDepth; ++i) ASSERT_TRUE(nested.endObject()) << i;
    EXPECT_TRUE(nested.isComplete());
}

TEST(JsonWriter, DetachForgetsTheBuffer) {
    char buffer[64];
    lkJSONWriter writer(buffer, sizeof buffer);
    ASSERT_TRUE(writer.beginObject());
    ASSERT_TRUE(writer.addString("a", "b"));
    writer.detach();
    EXPECT_FALSE(writer.addString("c", "d"));
    EXPECT_FALSE(writer.addUInt64("e", 1, true));
    EXPECT_FALSE(writer.endObject());
    EXPECT_FALSE(writer.beginObject());
    EXPECT_STREQ(buffer, "{\"a\": \"b\"");
    lkJSONWriter none(nullptr, 64);
    EXPECT_FALSE(none.beginObject());
}

}  // namespace
