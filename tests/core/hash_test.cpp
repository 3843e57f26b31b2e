/*
 * Checks the name hashes, the UTF-8 upper-casing and the tokenizer against fixed results and
 * independent references. The CRC-32 code is compared with zlib and the 16-bit hash with a
 * bit-by-bit loop written out in the test. Two helpers, one for upper-casing and one for
 * splitting, turn results into standard strings so that cases compare by value. The tests share no
 * state and can run in any order.
 */
#include "core/hash/hash_name.h"
#include "core/string/string.h"
#include "core/string/text_utils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {
TEST(HashName, KnownValues) {
    // The standard CRC-32 check value for these nine digits, so the hash is plain CRC-32 of the
    // bytes, case kept.
    EXPECT_EQ(HashName("123456789").Value(), 0xCBF43926u);
    EXPECT_EQ(HashName("IResource").Value(), 0xB4FDE8DBu);
    EXPECT_EQ(HashName("").Value(), 0u);
    EXPECT_EQ(HashName().Value(), 0u);
    EXPECT_EQ(HashName(static_cast<const char*>(nullptr)).Value(), 0u);
    // Computed by the compiler, and equal to the run-time value.
    constexpr HashName compiled("IResource");
    static_assert(compiled.Value() == 0xB4FDE8DBu);
    const char* text = "IResource";
    EXPECT_EQ(HashName(text), compiled);
}

TEST(HashName, BuffersAndStrings) {
    EXPECT_EQ(HashName::FromBuffer("123456789", 9).Value(), 0xCBF43926u);
    // A negative length hashes as empty text and must not turn into a huge unsigned count.
    EXPECT_EQ(HashName::FromBuffer("123456789", -1).Value(), 0u);
    EXPECT_EQ(HashName::FromBuffer("123456789", 0).Value(), 0u);
    CFixedString<32> s("123456789");
    EXPECT_EQ(HashName::FromString(s).Value(), 0xCBF43926u);
    EXPECT_EQ(HashName::FromString(CHeapString()).Value(), 0u);
    HashName h;
    h.Set(0x1234u);
    EXPECT_EQ(h.Value(), 0x1234u);
}

TEST(HashName, AppendContinues) {
    HashName a("A");
    HashName before = a;
    a.Append("B", 0);
    EXPECT_EQ(a, before);
    a.Append("B", -3);
    EXPECT_EQ(a, before);
    a.Append("B", 1);
    EXPECT_EQ(a, HashName("AB"));
    // A default hash holds 0, which is also the CRC's starting value, so appending to it equals
    // hashing from scratch.
    HashName empty;
    empty.Append("123456789", 9);
    EXPECT_EQ(empty.Value(), 0xCBF43926u);
}

TEST(HashName, MatchesZlibAtEveryLengthAndAlignment) {
    std::mt19937 rng(7);
    // The furthest read ends at 8 + 69990 = 69998, inside the buffer. The fixed seed makes a
    // failure repeatable.
    std::vector<u8> data(70000);
    for (auto& b : data) b = u8(rng());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {1000, 4095, 4096, 4097, 65536, 69990}) lengths.push_back(n);
    // Offsets 0 to 8 reach every position within an eight-byte word, whatever the buffer's own
    // alignment.
    for (size_t offset = 0; offset < 9; ++offset)
        for (size_t n : lengths) {
            u32 want = u32(crc32(0, data.data() + offset, uInt(n)));
            ASSERT_EQ(Crc32(0, data.data() + offset, n), want) << "offset " << offset << " length " << n;
        }
    // Pieces give the whole.
    u32 piecewise = Crc32(0, data.data(), 777);
    // The first result seeds the second call, which covers the remaining 64759 bytes.
    piecewise = Crc32(piecewise, data.data() + 777, 65536 - 777);
    EXPECT_EQ(piecewise, u32(crc32(0, data.data(), 65536)));
}

TEST(Crc16Name, KnownValues) {
    EXPECT_EQ(Crc16Name("123456789").Value(), 0x29B1u);
    EXPECT_EQ(Crc16Name("").Value(), 0xFFFFu);
    static_assert(Crc16Name("123456789").Value() == 0x29B1u);
    const char* text = "\xFF\x80z";  // bytes taken as unsigned
    // Reference CRC, high bit first with no final inversion, which is why empty text gives 0xFFFF.
    // The first byte, 0xFF, turns the start value into 0x00FF before its eight shifts.
    u32 c = 0xFFFF;
    for (const char* p = text; *p; ++p) {
        c ^= u32(u8(*p)) << 8;
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) & 0xFFFF : (c << 1) & 0xFFFF;
    }
    EXPECT_EQ(Crc16Name(text).Value(), c);
}

std::string Upper(const std::string& in) {
    CHeapString s(in.c_str());
    MakeUpperUtf8(s);
    EXPECT_EQ(s.Length(), in.size());
    return std::string(s.c_str(), s.Length());
}

// Covers a changed lead byte (D1 8F to D0 AF), a three-byte character passed over, and a cut-off
// sequence left alone. The split literals stop the hex escape from swallowing the letter after it.
TEST(MakeUpperUtf8, Cases) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"event_fe_menu_main_exited", "EVENT_FE_MENU_MAIN_EXITED"},
        {"\xC3\xBF", "\xC5\xB8"},          // y diaeresis
        {"\xC3\xB7", "\xC3\xB7"},          // division sign
        {"\xC3\xA9", "\xC3\x89"},          // e acute
        {"\xC3\x89", "\xC3\x89"},          // already capital
        {"\xC5\x93", "\xC5\x92"},          // oe
        {"\xD0\xB0", "\xD0\x90"},          // a
        {"\xD1\x8F", "\xD0\xAF"},          // ya
        {"\xD1\x91", "\xD0\x81"},          // io
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "A"},
        {"a\xD1", "A\xD1"},
    };
    for (auto& c : cases) EXPECT_EQ(Upper(c.in), c.out) << c.in;
    // Lower-casing undoes it.
    CHeapString round("\xD0\xAF\xC3\x89Z\xC5\xB8");
    // Copied first because both conversions work in place.
    std::string original(round.c_str());
    CString::ToLower(round);
    MakeUpperUtf8(round);
    EXPECT_EQ(std::string(round.c_str()), original);
}

std::vector<std::string> Tokens(const char* text, u32 length, const char* delimiters) {
    CStringTokenizer t(text, length, delimiters);
    std::vector<std::string> out;
    while (t.Next()) out.emplace_back(t.Token(), t.TokenLength());
    return out;
}

TEST(CStringTokenizer, Splits) {
    using V = std::vector<std::string>;
    // Empty pieces are dropped. The extra parentheses keep the macro from splitting its arguments
    // at the list's comma.
    EXPECT_EQ(Tokens(",,a,bc,", 7, ","), (V{"a", "bc"}));
    EXPECT_EQ(Tokens("", 0, ","), V{});
    EXPECT_EQ(Tokens("a b;c", 5, " ;"), (V{"a", "b", "c"}));
    // With null or empty delimiters the whole text is one token.
    EXPECT_EQ(Tokens("a,b", 3, nullptr), V{"a,b"});
    EXPECT_EQ(Tokens("a,b", 3, ""), V{"a,b"});
    EXPECT_EQ(Tokens("ab,cdXXX", 4, ","), (V{"ab", "c"}));  // the length bounds the text
    CStringTokenizer t(",,a", 3, ",");
    ASSERT_TRUE(t.Next());
    // The start is an offset into the text: two commas are skipped, giving 2.
    EXPECT_EQ(t.TokenStart(), 2u);
    EXPECT_FALSE(t.Next());
}
}  // namespace
