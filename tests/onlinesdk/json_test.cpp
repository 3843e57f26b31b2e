#include "online/sdk/json/lk_json.h"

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

// ----------------------------------------------------- document model

namespace document {

std::string Text(const lkJSONValue* value) {
    if (!value || !value->getText()) return "<none>";
    return std::string(value->getText()->getBuffer(), value->getText()->getLength());
}

const lkJSONValue* Member(const lkJSONValue& value, const char* name) {
    const lkJSONObject* object = value.getObject();
    return object ? object->find(name) : nullptr;
}

TEST(JsonDocument, ParsesEveryKind) {
    lkJSONValue doc;
    const char* text =
        " {\"s\": \"a\\u00e9\\n\", \"n\": -1.5e3, \"t\": true, \"f\": false, \"z\": null,"
        " \"arr\": [1, [2], {}], \"o\": {\"x\": \"y\"}, \"na\\u006de\": 0} tail";
    const char* end = nullptr;
    ASSERT_TRUE(doc.parse(text, &end));
    EXPECT_STREQ(end, " tail");
    ASSERT_EQ(doc.getKind(), LK_JSON_OBJECT);
    EXPECT_EQ(doc.getObject()->getCount(), 8u);
    EXPECT_EQ(Member(doc, "s")->getKind(), LK_JSON_STRING);
    EXPECT_EQ(Text(Member(doc, "s")), "a\xC3\xA9\n");
    EXPECT_EQ(Member(doc, "n")->getKind(), LK_JSON_NUMBER);
    EXPECT_EQ(Text(Member(doc, "n")), "-1.5e3");
    EXPECT_EQ(Member(doc, "t")->getKind(), LK_JSON_BOOLEAN);
    EXPECT_EQ(Text(Member(doc, "t")), "true");
    EXPECT_EQ(Text(Member(doc, "f")), "false");
    EXPECT_EQ(Member(doc, "z")->getKind(), LK_JSON_NULL);
    // Names are unescaped.
    ASSERT_NE(Member(doc, "name"), nullptr);
    const lkJSONValue* arr = Member(doc, "arr");
    ASSERT_EQ(arr->getKind(), LK_JSON_ARRAY);
    ASSERT_EQ(arr->getCount(), 3u);
    EXPECT_EQ(Text(arr->getElement(0)), "1");
    EXPECT_EQ(arr->getElement(1)->getCount(), 1u);
    EXPECT_EQ(arr->getElement(2)->getObject()->getCount(), 0u);
    EXPECT_EQ(arr->getElement(3), nullptr);
    EXPECT_EQ(Text(Member(*Member(doc, "o"), "x")), "y");
}

TEST(JsonDocument, IsLenientAboutCommasColonsAndNumbers) {
    lkJSONValue doc;
    ASSERT_TRUE(doc.parse("[1 2]"));
    EXPECT_EQ(doc.getCount(), 2u);
    ASSERT_TRUE(doc.parse("[,1,,2,]"));
    EXPECT_EQ(doc.getCount(), 2u);
    ASSERT_TRUE(doc.parse("[ , ]"));
    EXPECT_EQ(doc.getCount(), 0u);
    ASSERT_TRUE(doc.parse("{\"a\" 1 \"b\":2,}"));
    EXPECT_EQ(Text(Member(doc, "a")), "1");
    EXPECT_EQ(Text(Member(doc, "b")), "2");
    // A number is the run of its characters, kept as written.
    ASSERT_TRUE(doc.parse("-1-2e+.E5x"));
    EXPECT_EQ(Text(&doc), "-1-2e+.E5");
    ASSERT_TRUE(doc.parse("truest"));
    EXPECT_EQ(Text(&doc), "true");
}

TEST(JsonDocument, ARepeatedMemberKeepsTheFirstValue) {
    lkJSONValue doc;
    ASSERT_TRUE(doc.parse("{\"a\": 1, \"b\": 2, \"a\": {\"c\": 3}}"));
    EXPECT_EQ(doc.getObject()->getCount(), 2u);
    EXPECT_EQ(Text(Member(doc, "a")), "1");
}

TEST(JsonDocument, FailuresLeaveTheValueNull) {
    const std::string name255(255, 'n');
    const std::string long255 = "{\"" + name255 + "\": 1}";
    const std::string long256 = "{\"" + name255 + "n\": 1}";
    lkJSONValue doc;
    ASSERT_TRUE(doc.parse(long255.c_str()));
    EXPECT_NE(Member(doc, name255.c_str()), nullptr);
    for (const std::string& text :
         {std::string("tru"), std::string("nul"), std::string(""), std::string("  "), std::string("x"),
          std::string("\"open"), std::string("[1, 2"), std::string("{\"a\": 1"), std::string("{a: 1}"),
          std::string("[1, x]"), std::string("{\"a\": tru}"), std::string("{\"open: 1}"), std::string("]"),
          std::string("{\"a\": [1, {\"b\": \"c]}}"), long256}) {
        ASSERT_TRUE(doc.parse("{\"keep\": [1]}"));
        const char* end = "unchanged";
        EXPECT_FALSE(doc.parse(text.c_str(), &end)) << text;
        EXPECT_EQ(doc.getKind(), LK_JSON_NULL) << text;
        EXPECT_EQ(doc.getObject(), nullptr);
        EXPECT_STREQ(end, "unchanged");
    }
    EXPECT_FALSE(doc.parse(nullptr));
}

TEST(JsonDocument, NestingIsBounded) {
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    lkJSONValue doc;
    ASSERT_TRUE(doc.parse(nested(512).c_str()));
    const lkJSONValue* inner = &doc;
    for (int i = 1; i < 512; ++i) inner = inner->getElement(0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getKind(), LK_JSON_ARRAY);
    EXPECT_EQ(inner->getCount(), 0u);
    EXPECT_FALSE(doc.parse(nested(513).c_str()));
    // A hostile depth fails instead of running the stack out.
    EXPECT_FALSE(doc.parse(std::string(1 << 20, '{').c_str()));
    EXPECT_FALSE(doc.parse(std::string(1 << 20, '[').c_str()));
    EXPECT_EQ(doc.getKind(), LK_JSON_NULL);
}

TEST(JsonDocument, EmptyValuesOfEachKind) {
    const lkJSONKind kinds[] = {LK_JSON_NULL, LK_JSON_STRING, LK_JSON_NUMBER, LK_JSON_BOOLEAN, LK_JSON_ARRAY,
                                LK_JSON_OBJECT};
    for (lkJSONKind kind : kinds) {
        lkJSONValue value(kind);
        EXPECT_EQ(value.getKind(), kind);
        const bool scalar = kind == LK_JSON_STRING || kind == LK_JSON_NUMBER || kind == LK_JSON_BOOLEAN;
        EXPECT_EQ(Text(&value), scalar ? "" : "<none>") << kind;
        EXPECT_EQ(value.getCount(), 0u);
        EXPECT_EQ(value.getObject() != nullptr, kind == LK_JSON_OBJECT);
        value.reset();
        EXPECT_EQ(value.getKind(), LK_JSON_NULL);
        EXPECT_EQ(value.getObject(), nullptr);
    }
    lkJSONValue none;
    EXPECT_EQ(none.getKind(), LK_JSON_NULL);
}

TEST(JsonDocument, CopiesAreDeep) {
    lkJSONValue doc;
    ASSERT_TRUE(doc.parse("{\"list\": [{\"v\": 1}, \"two\"], \"o\": {\"k\": true}}"));
    lkJSONValue copy(doc);
    lkJSONValue assigned;
    assigned = doc;
    (*copy.getObject())["o"].setUInt64(5);
    (*assigned.getObject())["added"].setUInt64(6);
    EXPECT_EQ(doc.getObject()->getCount(), 2u);
    EXPECT_EQ(Member(doc, "o")->getKind(), LK_JSON_OBJECT);
    EXPECT_EQ(Text(Member(copy, "o")), "5");
    EXPECT_EQ(assigned.getObject()->getCount(), 3u);
    EXPECT_EQ(Text(Member(*Member(copy, "list")->getElement(0), "v")), "1");
    EXPECT_NE(Member(copy, "list")->getElement(0)->getObject(), Member(doc, "list")->getElement(0)->getObject());
}

TEST(JsonDocument, AssigningPartOfItselfKeepsThePart) {
    lkJSONValue doc;
    ASSERT_TRUE(doc.parse("[[\"a\", [\"b\"]], 2]"));
    doc = *doc.getElement(0);
    ASSERT_EQ(doc.getCount(), 2u);
    EXPECT_EQ(Text(doc.getElement(0)), "a");
    doc = *doc.getElement(1)->getElement(0);
    EXPECT_EQ(Text(&doc), "b");

    ASSERT_TRUE(doc.parse("{\"inner\": {\"x\": 1}}"));
    doc.setObject(*Member(doc, "inner")->getObject());
    EXPECT_EQ(Text(Member(doc, "x")), "1");
    doc.setObject(*doc.getObject());
    EXPECT_EQ(Text(Member(doc, "x")), "1");
    lkJSONObject table;
    table["a"].setUInt64(1);
    // b is made before the copy is taken, so the copy holds a null b.
    table["b"].setObject(table);
    EXPECT_EQ(Member(*table.find("b"), "b")->getKind(), LK_JSON_NULL);
    table = *table["b"].getObject();
    EXPECT_EQ(table.getCount(), 2u);
    EXPECT_EQ(Text(table.find("a")), "1");
    EXPECT_EQ(table.find("b")->getKind(), LK_JSON_NULL);
}

TEST(JsonDocument, ArrayRoomDoublesAndIsGivenBackOnAssignment) {
    lkJSONValue big;
    ASSERT_TRUE(big.parse("[1, 2, 3, 4, 5]"));
    EXPECT_EQ(big.getCapacity(), 8u);
    lkJSONValue one;
    ASSERT_TRUE(one.parse("[\"x\"]"));
    EXPECT_EQ(one.getCapacity(), 1u);
    lkJSONValue three;
    ASSERT_TRUE(three.parse("[7, 8, 9]"));

    lkJSONValue target = big;
    EXPECT_EQ(target.getCapacity(), 5u);
    target = big;
    EXPECT_EQ(target.getCapacity(), 5u);
    // Room 5 holds one; 5 > 4 x 1, so half of it goes.
    target = one;
    EXPECT_EQ(target.getCapacity(), 2u);
    EXPECT_EQ(Text(target.getElement(0)), "x");
    // Too small for three: new storage.
    target = three;
    EXPECT_EQ(target.getCapacity(), 3u);
    EXPECT_EQ(Text(target.getElement(2)), "9");
    lkJSONValue empty(LK_JSON_ARRAY);
    target = empty;
    EXPECT_EQ(target.getCount(), 0u);
    EXPECT_EQ(target.getCapacity(), 1u);
    target = empty;
    EXPECT_EQ(target.getCapacity(), 0u);
    target = one;
    EXPECT_EQ(target.getCapacity(), 1u);
}

TEST(JsonDocument, MembersAreAddedOnUse) {
    lkJSONObject table;
    EXPECT_EQ(table.getCount(), 0u);
    EXPECT_EQ(table.find("a"), nullptr);
    lkJSONValue& a = table["a"];
    EXPECT_EQ(a.getKind(), LK_JSON_NULL);
    EXPECT_EQ(table.getCount(), 1u);
    a.setUInt64(18446744073709551615ull);
    // References stay good while the table grows.
    for (int i = 0; i < 40; ++i) table[lkString(std::to_string(i).c_str())].setUInt64(static_cast<uint64_t>(i));
    EXPECT_EQ(&table["a"], &a);
    EXPECT_EQ(Text(&a), "18446744073709551615");
    EXPECT_EQ(table.getCount(), 41u);
    EXPECT_EQ(Text(table.find("39")), "39");
}

TEST(JsonDocument, ServerVariablesGetVersionsAndAreKeptByName) {
    // What the publisher variables store does with a received set.
    lkJSONValue received;
    ASSERT_TRUE(received.parse("{\"speed\": 3, \"MajorVersion\": 1, \"names\": [\"a\"]}"));
    lkJSONObject* object = received.getObject();
    ASSERT_NE(object, nullptr);
    (*object)["MajorVersion"].setUInt64(7);
    (*object)["MinorVersion"].setUInt64(2);
    lkJSONValue stored(LK_JSON_OBJECT);
    lkJSONValue set;
    set.setObject(*object);
    (*stored.getObject())["Tuning"] = set;
    received.reset();
    const lkJSONValue* tuning = Member(stored, "Tuning");
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(Text(Member(*tuning, "MajorVersion")), "7");
    EXPECT_EQ(Text(Member(*tuning, "MinorVersion")), "2");
    EXPECT_EQ(Text(Member(*tuning, "speed")), "3");
    EXPECT_EQ(Text(Member(*tuning, "names")->getElement(0)), "a");
}

}  // namespace document

}  // namespace
