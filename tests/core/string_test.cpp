/*
 * Checks two kinds of text behind one base class: one keeps its characters on the heap and can
 * grow, the other holds them in an array inside the object. Capacities count the terminating zero.
 * The array kind cuts at its capacity in Assign, Append and Format but refuses an insertion that
 * does not fit; a heap string marked as fixed refuses all of these. Many cases pass a string its
 * own characters as source, argument or format, since they may be moved or overwritten while still
 * being read. Lower-casing is checked on UTF-8 text.
 */
#include "core/string/string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Not a constant, so the compiler does not reject the empty format.
const char* EmptyFormat() {
    static volatile char empty[1] = {0};
    return const_cast<const char*>(empty);
}

TEST(HeapString, DefaultIsSharedEmptyText) {
    CHeapString s;
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Capacity(), 0u);
    // An empty string owns no buffer and points at the shared text, so c_str() is never null here
    // and the capacity is 0.
    EXPECT_EQ(s.c_str(), CString::s_szEmpty);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(HeapString, AppendAllocatesExactly) {
    CHeapString s;
    ASSERT_TRUE(s.Append("ab"));
    // Two characters and the zero: growth takes what is needed and no reserve, so the next append
    // allocates again, 5 + 1 = 6.
    EXPECT_EQ(s.Capacity(), 3u);
    EXPECT_STREQ(s.c_str(), "ab");
    // The append must have moved to its own buffer; a write through the shared pointer would
    // change all empty strings.
    EXPECT_EQ(CString::s_szEmpty[0], 0);
    ASSERT_TRUE(s.Append("cde"));
    EXPECT_EQ(s.Capacity(), 6u);
    EXPECT_STREQ(s.c_str(), "abcde");
    // The cast picks the overload for plain characters, as Append also takes a string object.
    EXPECT_FALSE(s.Append(static_cast<const char*>(nullptr)));
    EXPECT_STREQ(s.c_str(), "abcde");
}

TEST(HeapString, AppendOwnTextWhileGrowing) {
    CHeapString s("abc");
    // The source lies in the buffer that growth replaces, so it has to be copied before that
    // buffer goes. The second append does the same from the middle: offset 4 of "abcabc" is "bc".
    ASSERT_TRUE(s.Append(s));
    EXPECT_STREQ(s.c_str(), "abcabc");
    ASSERT_TRUE(s.Append(s.c_str() + 4));
    EXPECT_STREQ(s.c_str(), "abcabcbc");
}

TEST(HeapString, FixedNeverReallocatesButUsesItsRoom) {
    // The 8 bytes include the zero, so 7 characters are the most this string takes. What does not
    // fit is refused whole and the old text stays.
    CHeapString s(8, true);
    EXPECT_EQ(s.Capacity(), 8u);
    ASSERT_TRUE(s.Append("ab"));  // fits: a fixed string must not fail here
    ASSERT_TRUE(s.AppendChar('c'));
    ASSERT_TRUE(s.InsertChar('x', 0));
    EXPECT_STREQ(s.c_str(), "xabc");
    EXPECT_EQ(s.Capacity(), 8u);
    EXPECT_FALSE(s.Append("12345"));  // would need 10 bytes
    EXPECT_STREQ(s.c_str(), "xabc");
    EXPECT_FALSE(s.Assign("123456789"));
    EXPECT_STREQ(s.c_str(), "xabc");
    EXPECT_FALSE(s.Format("%s", "123456789"));
    EXPECT_FALSE(s.Reserve(16));
    EXPECT_TRUE(s.Assign("1234567"));
    EXPECT_EQ(s.Capacity(), 8u);
}

TEST(HeapString, AppendIntoLargerBufferKeepsCapacity) {
    CHeapString s(4096, false);
    ASSERT_TRUE(s.Append("body"));
    // The exact size is used only when a string has to grow; a buffer with room is kept as it is.
    EXPECT_EQ(s.Capacity(), 4096u);
}

TEST(HeapString, FormatEmptyResultFailsAndKeepsText) {
    CHeapString s("x");
    // The heap kind reports an empty result as a failure. The array kind accepts it and becomes
    // empty, so callers going through the base see both behaviours.
    EXPECT_FALSE(s.Format(EmptyFormat()));
    EXPECT_STREQ(s.c_str(), "x");
    ASSERT_TRUE(s.Format("%d-%s", 42, "z"));
    EXPECT_STREQ(s.c_str(), "42-z");
    EXPECT_EQ(s.Length(), 4u);
    ASSERT_TRUE(s.Format("[%s]", s.c_str()));  // argument is the string's own text
    EXPECT_STREQ(s.c_str(), "[42-z]");
}

TEST(HeapString, ReserveSmallerCuts) {
    CHeapString s("0123456789");
    // Room for 3 bytes leaves two characters and the zero. Reserve(0) gives up the buffer and
    // returns to the shared empty text, from which the string can grow again.
    ASSERT_TRUE(s.Reserve(3));
    EXPECT_STREQ(s.c_str(), "01");
    EXPECT_EQ(s.Length(), 2u);
    EXPECT_EQ(s.Capacity(), 3u);
    ASSERT_TRUE(s.Reserve(0));
    EXPECT_EQ(s.c_str(), CString::s_szEmpty);
    ASSERT_TRUE(s.Reserve(20));
    EXPECT_EQ(s.Capacity(), 20u);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(HeapString, InsertPositions) {
    CHeapString s("abc");
    // The length itself is the last valid position and means appending; 4 lies past the 3
    // characters.
    EXPECT_FALSE(s.Insert("x", 4));
    EXPECT_STREQ(s.c_str(), "abc");
    ASSERT_TRUE(s.Insert("yz", 3));
    EXPECT_STREQ(s.c_str(), "abcyz");
    ASSERT_TRUE(s.Insert("-", 0));
    // "-abcyz" goes into itself after "-a", which gives "-a", "-abcyz" and "bcyz". The tail moves
    // while it is also part of the source.
    ASSERT_TRUE(s.Insert(s, 2));
    EXPECT_STREQ(s.c_str(), "-a-abcyzbcyz");
    ASSERT_TRUE(s.Insert("", 1));
    EXPECT_STREQ(s.c_str(), "-a-abcyzbcyz");
}

TEST(HeapString, AssignCountAndCopy) {
    CHeapString s;
    ASSERT_TRUE(s.Assign("abcdef", 3));
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.Capacity(), 4u);
    // The count is an upper limit: the copy stops at the first zero, so the length is 2 and not 5.
    ASSERT_TRUE(s.Assign("ab\0cd", 5));
    EXPECT_EQ(s.Length(), 2u);
    EXPECT_FALSE(s.Assign(nullptr));
    CHeapString t(s);
    EXPECT_STREQ(t.c_str(), "ab");
    // A copy has a buffer of its own, so changing one string leaves the other alone.
    EXPECT_NE(t.c_str(), s.c_str());
}

TEST(FixedString, CutsAtCapacity) {
    const char* twenty = "abcdefghijklmnopqrst";
    CFixedString<16> s;
    EXPECT_EQ(s.Capacity(), 16u);
    // 20 characters are cut to 15 plus the zero, and the call still succeeds. The return value
    // does not tell that text was lost.
    ASSERT_TRUE(s.Assign(twenty));
    EXPECT_EQ(s.Length(), 15u);
    EXPECT_STREQ(s.c_str(), "abcdefghijklmno");
    ASSERT_TRUE(s.Append(twenty));
    EXPECT_EQ(s.Length(), 15u);
    EXPECT_STREQ(s.c_str(), "abcdefghijklmno");
    ASSERT_TRUE(s.Assign(twenty, 4));
    EXPECT_STREQ(s.c_str(), "abcd");
    ASSERT_TRUE(s.Format("%s%s", twenty, twenty));
    EXPECT_EQ(s.Length(), 15u);
}

TEST(FixedString, FormatEmptyResultSucceeds) {
    CFixedString<8> s("x");
    EXPECT_TRUE(s.Format(EmptyFormat()));
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_STREQ(s.c_str(), "");
}

// Building a text from the string's own contents ("%s/%s" with itself, a
// prefix before itself) works for both kinds, also when the text fits the
// buffer it is formatted into.
TEST(StringFormat, ArgumentsMayBeTheStringsOwnText) {
    // Formats that use one argument simply ignore the "file" passed after it, so one call serves
    // all cases.
    struct Case {
        const char* start;
        const char* format;
        const char* expect;
    };
    const Case cases[] = {
        {"dir", "%s/%s", "dir/file"},
        {"xyz", "ab%s", "abxyz"},
        {"12345", "%s-", "12345-"},
        {"abc", "%-5s|%.2s", "abc  |fi"},
        {"abc", "<%2$s%1$s>", "<fileabc>"},
        {"abc", "%%%s", "%abc"},
    };
    for (const Case& c : cases) {
        CFixedString<64> fixed(c.start);
        ASSERT_TRUE(fixed.Format(c.format, fixed.c_str(), "file"));
        EXPECT_STREQ(fixed.c_str(), c.expect) << c.format;

        CHeapString roomy(64, false);  // big enough: formatted in place
        ASSERT_TRUE(roomy.Assign(c.start));
        ASSERT_TRUE(roomy.Format(c.format, roomy.c_str(), "file"));
        EXPECT_STREQ(roomy.c_str(), c.expect) << c.format;
        // An unchanged capacity shows that the text did fit the existing buffer, which is the case
        // where output could run over its own argument.
        EXPECT_EQ(roomy.Capacity(), 64u);
    }
    CFixedString<64> tail("12345");
    // Written straight into the buffer, "7:" would replace the "12" before %s gets to read from
    // the "2" on.
    ASSERT_TRUE(tail.Format("%d:%s", 7, tail.c_str() + 1));
    EXPECT_STREQ(tail.c_str(), "7:2345");
}

// The format itself may be the string's own text: what it produces is read
// from the format as it was, not from the digits written over it.
TEST(FixedString, FormatMayBeTheStringsOwnText) {
    struct Case {
        const char* start;
        int value;
        const char* expect;
    };
    // Written in place, the digits of 12345 would cover "%dyz" before the "yz" had been read. The
    // value is passed twice for the format with two conversions.
    const Case cases[] = {
        {"x%dyz", 12345, "x12345yz"},
        {"%d-%d|", 9876, "9876-9876|"},
        {"[%5d]", -3, "[   -3]"},
    };
    for (const Case& c : cases) {
        CFixedString<32> s(c.start);
        ASSERT_TRUE(s.Format(s.c_str(), c.value, c.value));
        EXPECT_STREQ(s.c_str(), c.expect) << c.start;
        EXPECT_EQ(s.Length(), u32(std::strlen(c.expect))) << c.start;
    }
}

// The length stops at the first zero byte of the text, as c_str() shows it,
// not at the count the formatter reports; a cut text ends at the capacity.
TEST(FixedString, FormatLengthIsTheTextUpToItsFirstZero) {
    struct Case {
        const char* format;
        int c;
        const char* expect;
        u32 length;
    };
    // The formatter counts 5 characters for "ab%cde" with a zero, but the text ends after "ab".
    // The last case makes 21 characters and is cut to 15.
    const Case cases[] = {
        {"%c", 0, "", 0},
        {"ab%cde", 0, "ab", 2},
        {"a%cb", 'x', "axb", 3},
        {"%c0123456789abcdefghij", 'z', "z0123456789abcd", 15},
    };
    for (const Case& c : cases) {
        CFixedString<16> s("previous text");
        ASSERT_TRUE(s.Format(c.format, c.c));
        EXPECT_STREQ(s.c_str(), c.expect) << c.format;
        EXPECT_EQ(s.Length(), c.length) << c.format;
        // An append starts at the stored length, so a length past the zero would put the "!" where
        // c_str() never shows it.
        ASSERT_TRUE(s.Append("!"));
        EXPECT_EQ(s.Length(), u32(std::strlen(s.c_str()))) << c.format;
    }
}

// Number formats give snprintf's text and length, also when cut at the
// capacity and with a literal "%%s" that takes no argument.
TEST(FixedString, NumericFormatsMatchSnprintfAndItsCut) {
    struct Case {
        const char* format;  // two int arguments, or an int and a double
        bool withDouble;
        int a;
        int b;
    };
    // "%d%d" makes 7 + 8 = 15 digits, of which 11 fit: "12345678901". "%*d" takes its width from
    // the first argument, so 77 is set in 9 columns.
    const Case cases[] = {
        {"%d/%d", false, 12, 345},
        {"%-5d|%07x", false, -3, 255},
        {"%%s %x %o", false, 255, 8},
        {"%*d", false, 9, 77},
        {"%d%d", false, 1234567, 89012345},
        {"%d|%07.2f", true, 4, 2},
        {"%x %g", true, 255, 1},
        {"no conversion at all, long", false, 0, 0},
    };
    for (const Case& c : cases) {
        CFixedString<12> s("previous text");
        // The same 12 bytes as the string, so snprintf cuts at the same place.
        char ref[12];
        if (c.withDouble) {
            // b is divided by 1000 to give a fraction: 1 becomes 0.001 for "%g".
            ASSERT_TRUE(s.Format(c.format, c.a, c.b / 1000.0));
            std::snprintf(ref, sizeof ref, c.format, c.a, c.b / 1000.0);
        } else {
            ASSERT_TRUE(s.Format(c.format, c.a, c.b));
            std::snprintf(ref, sizeof ref, c.format, c.a, c.b);
        }
        EXPECT_STREQ(s.c_str(), ref) << c.format;
        EXPECT_EQ(s.Length(), u32(std::strlen(ref))) << c.format;
    }
}

// Beyond the stack copy the text goes through an allocated one, with the
// same results, also from the string's own text.
TEST(FixedString, FormatLargerThanTheStackCopy) {
    const std::string long_text(1500, 'q');
    CFixedString<2048> s;
    ASSERT_TRUE(s.Format("%s", long_text.c_str()));
    EXPECT_EQ(s.Length(), 1500u);
    // The argument is the 1500 characters being replaced, so they must survive until the new text
    // is complete.
    ASSERT_TRUE(s.Format("[%s]", s.c_str()));
    EXPECT_EQ(s.Length(), 1502u);
    EXPECT_EQ(std::string(s.c_str()), "[" + long_text + "]");
    ASSERT_TRUE(s.Format("%s%c%s", "ab", 0, "cd"));
    EXPECT_STREQ(s.c_str(), "ab");
    EXPECT_EQ(s.Length(), 2u);
}

TEST(FixedString, InsertFailsWhenFull) {
    CFixedString<6> s("abcd");
    // Five characters and the zero fill the 6 bytes. Unlike Append, which cuts, an insertion or a
    // single character that does not fit is refused and changes nothing.
    ASSERT_TRUE(s.InsertChar('x', 2));
    EXPECT_STREQ(s.c_str(), "abxcd");
    EXPECT_FALSE(s.AppendChar('y'));
    EXPECT_FALSE(s.Insert("z", 0));
    EXPECT_STREQ(s.c_str(), "abxcd");
    CFixedString<6> t("ab");
    EXPECT_FALSE(t.Insert("q", 3));
    // "ab" into itself at 1 gives "a", "ab", "b".
    ASSERT_TRUE(t.Insert(t, 1));
    EXPECT_STREQ(t.c_str(), "aabb");
}

// Records copy a fixed string's whole array into files: a shorter text put in
// place of a longer one leaves nothing of the old one behind it.
TEST(FixedString, ShorterTextLeavesNoTraceOfTheLongerOne) {
    const std::string secret = "old password text";
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can run
    // all the ways of replacing a text.
    const struct {
        const char* how;
        void (*put)(CFixedString<24>&, const char*);
    } cases[] = {
        {"Assign", [](CFixedString<24>& s, const char* t) { s.Assign(t); }},
        {"operator=", [](CFixedString<24>& s, const char* t) { s = t; }},
        {"from a heap string", [](CFixedString<24>& s, const char* t) { s = CFixedString<24>(CHeapString(t)); }},
    };
    for (const auto& c : cases) {
        // 17 characters go in first, so bytes 3 to 16 would show whatever the shorter text failed
        // to clear.
        CFixedString<24> s(secret.c_str());
        c.put(s, "ab");
        EXPECT_STREQ(s.c_str(), "ab") << c.how;
        // Built with an explicit length, so the comparison covers all 24 bytes and does not end at
        // the first zero.
        const std::string whole(s.Buffer(), 24);
        EXPECT_EQ(whole, std::string("ab") + std::string(22, '\0')) << c.how;
    }
}

TEST(FixedString, CopyPointsAtItsOwnCharacters) {
    CFixedString<32> a("hello");
    CFixedString<32> b(a);
    // The characters lie inside the object, so a copied pointer would lead to a's array and the
    // append below would change a.
    EXPECT_EQ(b.c_str(), b.Buffer());
    EXPECT_STREQ(b.c_str(), "hello");
    b.Append(" world");
    EXPECT_STREQ(a.c_str(), "hello");
}

TEST(FixedString, WorksThroughTheBase) {
    CFixedString<260> f;
    CHeapString h;
    // The same calls through the base pointer must reach the right kind of storage for both.
    for (CString* s : {static_cast<CString*>(&f), static_cast<CString*>(&h)}) {
        ASSERT_TRUE(s->Assign("data"));
        ASSERT_TRUE(s->AppendChar('/'));
        ASSERT_TRUE(s->Insert("/", 0));
        EXPECT_STREQ(s->c_str(), "/data/");
    }
}

std::string Lower(const std::string& in) {
    CHeapString s(in.c_str());
    CString::ToLower(s);
    // In these cases upper and lower case take equally many bytes, so the length must not change.
    EXPECT_EQ(s.Length(), in.size());
    return std::string(s.c_str(), s.Length());
}

TEST(ToLower, Cases) {
    // Letters from U+0080 on may change their lead byte as well, as from D0 AF to D1 8F. Signs
    // without a lower case, longer sequences and a cut one pass unchanged. The literal before "A"
    // is split because the hex escape would otherwise take in the A as a digit.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"\xC3\x89", "\xC3\xA9"},          // E acute
        {"\xC3\x97", "\xC3\x97"},          // multiplication sign
        {"\xC3\x9F", "\xC3\x9F"},          // sharp s
        {"\xC5\xB8", "\xC3\xBF"},          // Y diaeresis
        {"\xC5\x92", "\xC5\x93"},          // OE
        {"\xD0\xAF", "\xD1\x8F"},          // YA
        {"\xD0\x90", "\xD0\xB0"},          // A
        {"\xD0\x81", "\xD1\x91"},          // IO
        {"\xE2\x82\xAC" "A", "\xE2\x82\xAC" "a"},
        {"\xF0\x9F\x98\x80Z", "\xF0\x9F\x98\x80z"},
        {"A\xC3", "a\xC3"},                // cut sequence at the end
    };
    for (auto& c : cases) EXPECT_EQ(Lower(c.in), c.out) << c.in;
}
}  // namespace

namespace {
TEST(FixedString, InsertOwnTextAtEveryPosition) {
    const std::string base = "abcdef";
    for (u32 from = 0; from <= 6; ++from)
        for (u32 pos = 0; pos <= 6; ++pos) {
            CFixedString<32> s(base.c_str());
            // All 49 pairs are tried, since the source may lie before, after or across the
            // insertion point. From 2 at position 4, "cdef" straddles it: "abcd", "cdef", "ef".
            // Moving the tail first shifts the "ef" of the source, which then has to be read from
            // its new place.
            ASSERT_TRUE(s.Insert(s.c_str() + from, pos));
            std::string want = base;
            // std::string works on separate copies here and so gives the expected text without any
            // overlap.
            want.insert(pos, base.substr(from));
            EXPECT_EQ(std::string(s.c_str()), want) << from << " " << pos;
            CHeapString h(base.c_str());
            ASSERT_TRUE(h.Insert(h.c_str() + from, pos));
            EXPECT_EQ(std::string(h.c_str()), want) << from << " " << pos;
        }
}
}  // namespace
