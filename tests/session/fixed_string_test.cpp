/*
 * Pins down the fixed-capacity strings: what an edit keeps when the text is too long, which calls
 * are refused, and that copies own their buffers. A CFixedString<N> holds up to N - 1 characters
 * and a closing zero. Edits are made through CString&, so the tables can hold them as plain
 * functions, and the text, the length and the closing zero are checked afterwards. Path strings
 * and numbered names are tested through their constructors.
 */
#include "core/string/path_string.h"
#include "core/string/string.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

// The writing operations of a 16-character string, each from a starting
// text, with what must be kept.
struct SEditCase {
    const char* name;
    const char* start;
    // A plain function pointer: a lambda converts to it as long as it captures nothing.
    void (*edit)(CString&);
    const char* expected;
};

TEST(FixedString, EditsKeepTheTextAndItsLength) {
    const SEditCase cases[] = {
        SEditCase{"FormatLongResultIsCut", "", [](CString& s) { s.Format("%s", "abcdefghijklmnopqrst"); },
                  "abcdefghijklmno"},
        SEditCase{"FormatEmpty", "keep", [](CString& s) { s.Format("%s", ""); }, ""},
        SEditCase{"FormatNumbers", "", [](CString& s) { s.Format("%d/%d", 3, 12); }, "3/12"},
        SEditCase{"AppendToFullIsUnchanged", "abcdefghijklmno", [](CString& s) { s.Append("xyz"); },
                  "abcdefghijklmno"},
        SEditCase{"AppendCutsAtRoom", "abcdefghijklm", [](CString& s) { s.Append("xyz"); }, "abcdefghijklmxy"},
        SEditCase{"AssignExactlyFits", "", [](CString& s) { s.Assign("abcdefghijklmno"); }, "abcdefghijklmno"},
        SEditCase{"AssignOneTooManyDropsLast", "", [](CString& s) { s.Assign("abcdefghijklmnop"); },
                  "abcdefghijklmno"},
        SEditCase{"AssignCount", "zzzz", [](CString& s) { s.Assign("abcdef", 3); }, "abc"},
        SEditCase{"InsertInside", "xyz", [](CString& s) { s.Insert("ab", 1); }, "xabyz"},
        SEditCase{"InsertAtLengthAppends", "xyz", [](CString& s) { s.Insert("ab", 3); }, "xyzab"},
        SEditCase{"InsertPastLengthRefused", "xyz", [](CString& s) { EXPECT_FALSE(s.Insert("ab", 4)); }, "xyz"},
        SEditCase{"InsertCharThatDoesNotFitRefused", "abcdefghijklmno",
                  [](CString& s) { EXPECT_FALSE(s.InsertChar('!', 0)); }, "abcdefghijklmno"},
        SEditCase{"AppendCharIntoFullRefused", "abcdefghijklmno",
                  [](CString& s) { EXPECT_FALSE(s.AppendChar('!')); }, "abcdefghijklmno"}};
    // With 15 characters of room, appending "xyz" to 13 characters keeps "xy". Text is cut to fit,
    // but a single character without room is refused and leaves the string alone.
    for (const SEditCase& c : cases) {
        CFixedString<16> s(c.start);
        c.edit(s);
        EXPECT_STREQ(s.c_str(), c.expected) << c.name;
        EXPECT_EQ(s.Length(), std::strlen(c.expected)) << c.name;
        EXPECT_EQ(s.c_str()[15], '\0') << c.name;
    }
}

// A shorter text leaves no trace of the longer one it replaced: Assign
// zero-fills up to N - 1, AssignN up to its count.
TEST(FixedString, AssignZeroFillsBehindTheText) {
    const struct {
        const char* name;
        void (*assign)(CString&);
        const char* expected;
        // The last index that must be zero, itself included: after AssignN("ab", 6) that is 2 to
        // 6.
        u32 filledTo;
    } cases[] = {
        {"Assign", [](CString& s) { s.Assign("ab"); }, "ab", 15},
        {"AssignN", [](CString& s) { s.AssignN("ab", 6); }, "ab", 6},
        {"AssignEmpty", [](CString& s) { s.Assign(""); }, "", 15},
        {"CopyAssign", [](CString& s) { static_cast<CFixedString<16>&>(s) = CFixedString<16>("ab"); }, "ab", 15},
        // Built again over the old text, from a string of another kind.
        {"ConstructFromString",
         [](CString& s) {
             // The cast holds because the loop below passes CFixedString<16> objects.
             auto& fixed = static_cast<CFixedString<16>&>(s);
             fixed.~CFixedString<16>();
             // The storage is reused and may still hold the old fifteen characters, so the
             // constructor has to do the zeroing; the new object is the one destroyed when the
             // loop body ends.
             new (&fixed) CFixedString<16>(CHeapString("ab"));
         },
         "ab", 15},
    };
    for (const auto& c : cases) {
        // Starting full makes a byte that was not cleared show up as a letter.
        CFixedString<16> s("abcdefghijklmno");
        c.assign(s);
        EXPECT_STREQ(s.c_str(), c.expected) << c.name;
        EXPECT_EQ(s.Length(), std::strlen(c.expected)) << c.name;
        for (u32 i = u32(std::strlen(c.expected)); i <= c.filledTo; ++i) EXPECT_EQ(s[i], '\0') << c.name << " at " << i;
    }
}

TEST(FixedString, AppendToASmallStringKeepsWhatFits) {
    CFixedString<4> s("xy");
    // Append answers true although only one of three characters found room, so the result does not
    // tell whether text was lost.
    EXPECT_TRUE(s.Append("abc"));
    EXPECT_STREQ(s.c_str(), "xya");
    EXPECT_EQ(s.Length(), 3u);
}

TEST(FixedString, CopiesKeepTheirOwnBufferAndCapacity) {
    CFixedString<128> a("dialog title");
    CFixedString<128> b;
    b = a;
    CFixedString<128> c(a);
    for (const CFixedString<128>* s : {&b, &c}) {
        EXPECT_STREQ(s->c_str(), "dialog title");
        EXPECT_EQ(s->Length(), 12u);
        EXPECT_EQ(s->Capacity(), 128u);
        // Sharing the buffer of a would still show the right text, so the addresses are compared
        // too.
        EXPECT_NE(s->c_str(), a.c_str());
        // The buffer lies inside the object itself.
        const char* begin = reinterpret_cast<const char*>(s);
        EXPECT_TRUE(s->c_str() > begin && s->c_str() < begin + sizeof(*s));
    }
}

TEST(FixedString, ConstructionFromAnyStringKeepsAtMostCapacityLessOne) {
    CHeapString heap("a heap string longer than sixteen");
    CFixedString<16> s(heap);
    EXPECT_STREQ(s.c_str(), "a heap string l");
    EXPECT_EQ(s.Length(), 15u);
}

TEST(PathString, BackslashesBecomeSlashes) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Configs\\HUD\\Guitar\\ConfigHUDCommon.xml", "Configs/HUD/Guitar/ConfigHUDCommon.xml"},
        {"already/forward", "already/forward"},
        {"", ""},
        {"\\", "/"},
    };
    for (const auto& c : cases) {
        CPathString p(c.in);
        EXPECT_STREQ(p.c_str(), c.out) << c.in;
        CHeapString h(c.in);
        EXPECT_STREQ(CPathString(h).c_str(), c.out) << c.in;
    }
}

TEST(PathString, LongTextIsCutBeforeConversion) {
    std::string text(255, 'a');
    // The text has 262 characters, of which 259 fit: 255 letters and then four more, ending in
    // 'c'.
    text += "\\b\\cdef";  // the backslash at 255 is kept, the one at 257 too; 'd' onwards is cut
    CPathString p(text.c_str());
    EXPECT_EQ(p.Length(), 259u);
    EXPECT_EQ(std::string(p.c_str()), std::string(255, 'a') + "/b/c");
}

TEST(NumberedName, FormatsThreeDigitsThenTheName) {
    EXPECT_STREQ(CNumberedName(7, "game_locs").c_str(), "007_game_locs");
    // Three digits are a minimum: 1234 keeps its four. A null name counts as empty, but the
    // underscore stays.
    EXPECT_STREQ(CNumberedName(1234, "x").c_str(), "1234_x");
    EXPECT_STREQ(CNumberedName(0, nullptr).c_str(), "000_");
}

}  // namespace
