// A fixed string's Format gives exactly the text snprintf gives into a char
// array of the same size: every conversion, flag and length modifier, cut at
// the capacity, and never a byte written beyond the array.
#include "core/string/number_text.h"
#include "core/string/string.h"
#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <random>
#include <string>

namespace {

// Not constants, so the compiler neither warns about nor folds them.
const char* NullText() {
    static const char* volatile p = nullptr;
    return p;
}
const wchar_t* NullWide() {
    static const wchar_t* volatile p = nullptr;
    return p;
}

const std::string kLongText(3000, 'L');
// Not representable in the C locale's character set: the formatter fails
// after writing what comes before it.
const wchar_t kUnencodable[] = {L'o', L'k', wchar_t(0xD800), 0};
int g_pointee = 0;

struct SFormatCase {
    const char* text;  // the call as written, for the failure message
    bool (*ours)(CString&);
    int (*theirs)(char*, size_t);
};

// The same literal format and arguments to both, so the compiler checks them.
#define FORMAT_CASE(...)                                                       \
    SFormatCase {                                                              \
        #__VA_ARGS__, [](CString& s) { return s.Format(__VA_ARGS__); },        \
            [](char* b, size_t n) { return std::snprintf(b, n, __VA_ARGS__); } \
    }

const SFormatCase kCases[] = {
    // Integers.
    FORMAT_CASE("%d", 0),
    FORMAT_CASE("%d|%d", INT_MIN, INT_MAX),
    FORMAT_CASE("%i", -42),
    FORMAT_CASE("%u", UINT_MAX),
    FORMAT_CASE("%x %X", 0xdeadbeefu, 0xdeadbeefu),
    FORMAT_CASE("%o", 8u),
    // Flags, widths and precisions.
    FORMAT_CASE("[%-6d]", 42),
    FORMAT_CASE("[%06d]", -42),
    FORMAT_CASE("[%+d] [%+d]", 5, -5),
    FORMAT_CASE("[% d] [% d]", 5, -5),
    FORMAT_CASE("[%#x] [%#X] [%#o] [%#x]", 255u, 255u, 8u, 0u),
    FORMAT_CASE("[%+06d]", -5),
    FORMAT_CASE("[%-+8.3d]", 7),
    FORMAT_CASE("[% 05d]", 3),
    FORMAT_CASE("[%.0d] [%.5d]", 0, 42),
    FORMAT_CASE("[%*d] [%-*d]", 6, 1, 6, 2),
    FORMAT_CASE("[%*d]", -6, 3),  // a negative width left-justifies
    FORMAT_CASE("[%.*d]", 4, 9),
    FORMAT_CASE("%03d_%s", 7, "game_locs"),
    FORMAT_CASE("%02d:%02d - %02d:%02d", 9, 5, 10, 45),
    FORMAT_CASE("[%012d] [%-12d] [%.12d] [%+d] [% d]", INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN),
    FORMAT_CASE("[%+.0d] [% .0d] [%5.0d] [%-3.0d] [%.0u]", 0, 0, 0, 0, 0u),
    FORMAT_CASE("[%.3d] [%+05d] [% 5d] [%- 5d]", -7, 7, 7, 7),
    FORMAT_CASE("[%08x] [%-8X] [%.6x] [%.0x] [%8.4X] [%x]", 0xbeefu, 0xbeefu, 0xau, 0u, 0xfu, 0u),
    FORMAT_CASE("[%10u] [%-10u] [%010u] [%.12u]", 4000000000u, 1u, 99u, 123u),
    FORMAT_CASE("%d %d %d %d %d %d %d %d %d %d", 1, 22, 333, 4444, 55555, 666666, 7777777, 88888888, 999999999,
                1000000000),
    FORMAT_CASE("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16),
    FORMAT_CASE("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17),
    FORMAT_CASE("[%1048576d]", 1),
    FORMAT_CASE("[%1048577d]", 1),
    // Length modifiers.
    FORMAT_CASE("%hhd %hhu", 300, 300),
    FORMAT_CASE("%hd %hu", 70000, 70000),
    FORMAT_CASE("%ld %lx", LONG_MIN, ULONG_MAX),
    FORMAT_CASE("%lld %llu", LLONG_MAX, ULLONG_MAX),
    FORMAT_CASE("bytes=%llu-%llu", 0ull, 18446744073709551615ull),
    FORMAT_CASE("%jd %zu %td", INTMAX_MIN, SIZE_MAX, PTRDIFF_MAX),
    FORMAT_CASE("%hhd %hhd %hhd %hd %hd", -129, 200, -1, -32769, 40000),
    FORMAT_CASE("%hhx %hX %hhu %hu", -1, -1, 255, 65535),
    FORMAT_CASE("%lld|%+lld|%.20lld|%llx|%llX", LLONG_MIN, LLONG_MAX, LLONG_MIN, ULLONG_MAX, 0x1234567890abcdefull),
    FORMAT_CASE("%zd %zx %jx %tu", PTRDIFF_MIN, SIZE_MAX, UINTMAX_MAX, size_t(PTRDIFF_MAX)),
    FORMAT_CASE("%ld %lu %lx", -1L, 0UL, 0x10UL),
    // Floating point.
    FORMAT_CASE("%f", 3.14159265),
    FORMAT_CASE("%.2f|%10.3f|%-10.1f|", 2.005, -1.5, 9.95),
    FORMAT_CASE("%.0fm %.0fh", 0.5, 1.5),
    FORMAT_CASE("%+.1e %e %E", 12345.678, 1e-10, -2.5e300),
    FORMAT_CASE("%g %g %G %#g", 0.0001, 1e20, 1e-5, 1.0),
    FORMAT_CASE("%#.0f %.3f %010.2f", 2.0, -0.0, -3.5),
    FORMAT_CASE("%a %A", 1.0, -0.1),
    FORMAT_CASE("%f %F %e", INFINITY, -INFINITY, NAN),
    FORMAT_CASE("%Lf %Lg", 1.25L, LDBL_MAX),
    FORMAT_CASE("%.30f", 1.0 / 3.0),
    FORMAT_CASE("%f", DBL_MAX),
    FORMAT_CASE("%d: %.2f", 3, 1.5),
    FORMAT_CASE("%s=%#.3g|%-9.2e|%+08.1f|%lf", "key", 0.5, 12345.678, -2.25, 1e-7),
    FORMAT_CASE("%f %.9g %e %g", 0.1f, 16777217.0f, FLT_MIN, FLT_MAX),  // floats reach a variadic call as doubles
    FORMAT_CASE("[%.64f] [%.65f] [%.64e]", 0.1, 0.1, DBL_TRUE_MIN),
    FORMAT_CASE("%d %.1f %s %5.0f%%", -1, 99.95, "done", 100.0),
    // Text and characters.
    FORMAT_CASE("%s", "abc"),
    FORMAT_CASE("[%10s] [%-10s] [%.2s] [%.*s]", "right", "left", "cut", 1, "one"),
    FORMAT_CASE("[%s] [%.3s] [%10s] [%-8s]", NullText(), NullText(), NullText(), NullText()),
    FORMAT_CASE("[%ls] [%5ls] [%.2ls] [%ls]", L"wide", L"w", L"wide", NullWide()),
    FORMAT_CASE("[%c] [%3c] [%-3c]", 'A', 'b', 'c'),
    FORMAT_CASE("[%lc]", wint_t(L'z')),
    FORMAT_CASE("ab%cde", 0),  // a zero byte ends the text
    FORMAT_CASE("[%8.3s] [%-8.3s] [%.0s] [%3s] [%5s] [%-5s|]", "abcdef", "abcdef", "abc", "longer", "", ""),
    FORMAT_CASE("[%.10s] [%.*s] [%20s]", "short", 0, "gone", kLongText.c_str() + 2990),
    FORMAT_CASE("[%c%c] [%1c] [%-1c] [%c]", 0xE9, 0x141, 'x', 'y', -1),
    FORMAT_CASE("%s%s%s%s", "", "a", "", "bc"),
    FORMAT_CASE("a fairly long literal before %s and a fairly long one after it", "it"),
    FORMAT_CASE("%s/%s", "Shaders", "basic.vsl"),
    FORMAT_CASE("img://art/ui/images/Covers/%s.img", "cover_01"),
    FORMAT_CASE("%s", kLongText.c_str()),
    FORMAT_CASE("%.2500s|", kLongText.c_str()),
    FORMAT_CASE("[%-2100s]", "x"),
    FORMAT_CASE("%0300d", 7),
    // Pointers, percent signs, argument positions.
    FORMAT_CASE("%p", static_cast<void*>(&g_pointee)),
    FORMAT_CASE("[%p] [%20p]", static_cast<void*>(nullptr), static_cast<void*>(&g_pointee)),
    FORMAT_CASE("%%"),
    FORMAT_CASE("100%% of %d%%", 5),
    FORMAT_CASE("%%%%%s%%%%", "x"),
    FORMAT_CASE("<%2$s%1$s> %2$s", "b", "a"),
    FORMAT_CASE("no conversion, but longer than sixteen characters"),
    // A conversion the formatter cannot carry out: what came before it stays.
    FORMAT_CASE("%ls", kUnencodable),
    FORMAT_CASE("x%sy%lsz", "ab", kUnencodable),
};

constexpr unsigned char kUntouched = 0xA5;

template <u32 N>
void ExpectSameAsSnprintf(const SFormatCase& c) {
    // The string sits in memory of a known pattern with room behind it: any
    // byte written past its array shows there.
    alignas(CFixedString<N>) unsigned char raw[sizeof(CFixedString<N>) + 64];
    std::memset(raw, kUntouched, sizeof raw);
    auto* s = new (raw) CFixedString<N>();
    s->Assign("earlier text that a format replaces");
    const char* text = s->c_str();
    const size_t behind = size_t(text - reinterpret_cast<const char*>(raw)) + N;

    unsigned char ref[N + 64];
    std::memset(ref, kUntouched, sizeof ref);
    const int count = c.theirs(reinterpret_cast<char*>(ref), N);

    EXPECT_TRUE(c.ours(*s)) << c.text << " at " << N;
    const char* expected = reinterpret_cast<const char*>(ref);
    EXPECT_STREQ(text, expected) << c.text << " at " << N;
    EXPECT_EQ(s->Length(), u32(std::strlen(expected))) << c.text << " at " << N;
    if (count >= 0 && std::memchr(ref, 0, N) == ref + std::min<size_t>(size_t(count), N - 1)) {
        // No zero byte inside the text: the length is the formatter's count
        // cut to the capacity.
        EXPECT_EQ(s->Length(), std::min<u32>(u32(count), N - 1)) << c.text << " at " << N;
    }
    EXPECT_EQ(text[N - 1], '\0') << c.text << " at " << N;
    EXPECT_EQ(s->Capacity(), N) << c.text << " at " << N;
    for (size_t i = behind; i < sizeof raw; ++i)
        ASSERT_EQ(raw[i], kUntouched) << c.text << " at " << N << ": byte " << (i - behind) << " past the array";
    s->~CFixedString<N>();
}

TEST(FixedStringFormat, SameTextAndLengthAsSnprintfAtEveryCapacity) {
    for (const SFormatCase& c : kCases) {
        ExpectSameAsSnprintf<1>(c);
        ExpectSameAsSnprintf<2>(c);
        ExpectSameAsSnprintf<5>(c);
        ExpectSameAsSnprintf<16>(c);
        ExpectSameAsSnprintf<64>(c);
        ExpectSameAsSnprintf<260>(c);
        ExpectSameAsSnprintf<1088>(c);
        ExpectSameAsSnprintf<2048>(c);
    }
}

// Flags the compiler warns are ignored in a literal format are ignored the
// same way: the format comes at run time here.
TEST(FixedStringFormat, IgnoredFlagsAsSnprintf) {
    struct Case {
        const char* format;
        int value;
    };
    static const Case cases[] = {
        {"[%-05d]", -7}, {"[%05.2d]", 3}, {"[%-08x]", 255}, {"[%08.3x]", 255}, {"[%0-6d|]", 42}, {"[%010.0d]", 0},
    };
    for (const Case& c : cases) {
        char ref[32];
        std::snprintf(ref, sizeof ref, c.format, c.value);
        CFixedString<32> s("earlier");
        EXPECT_TRUE(s.Format(c.format, c.value));
        EXPECT_STREQ(s.c_str(), ref) << c.format;
        EXPECT_EQ(s.Length(), u32(std::strlen(ref))) << c.format;
    }
}

// Formats made at run time from every flag, width, precision and length
// the common conversions take, around a text conversion, at capacities that
// cut anywhere: the same bytes and length as snprintf each time.
template <size_t N, class Second>
void ExpectGeneratedSameAsSnprintf(const std::string& format, bool isSigned, const char* length, long long number,
                                   Second second) {
    char ref[N];
    // The integer goes as the type its length modifier reads.
    auto both = [&](auto value) {
        std::snprintf(ref, N, format.c_str(), value, second);
        CFixedString<N> s("earlier text");
        EXPECT_TRUE(s.Format(format.c_str(), value, second));
        EXPECT_STREQ(s.c_str(), ref) << format << " at " << N;
        EXPECT_EQ(s.Length(), u32(std::strlen(ref))) << format << " at " << N;
    };
    const std::string l = length;
    if (l == "ll")
        isSigned ? both(number) : both((unsigned long long)(number));
    else if (l == "l" || l == "z")
        isSigned ? both(long(number)) : both((unsigned long)(number));
    else
        isSigned ? both(int(number)) : both(unsigned(number));
}

template <class Second>
void ExpectGeneratedAtCapacities(const std::string& f, bool isSigned, const char* length, long long number,
                                 Second second) {
    ExpectGeneratedSameAsSnprintf<1>(f, isSigned, length, number, second);
    ExpectGeneratedSameAsSnprintf<7>(f, isSigned, length, number, second);
    ExpectGeneratedSameAsSnprintf<19>(f, isSigned, length, number, second);
    ExpectGeneratedSameAsSnprintf<64>(f, isSigned, length, number, second);
}

TEST(FixedStringFormat, GeneratedFormatsAsSnprintf) {
    std::mt19937 random(20261231);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    static const char* const kLiterals[] = {"", "a", "%%", "[", "path/", "long literal text ", "%%%%"};
    static const char* const kLengths[] = {"", "hh", "h", "l", "ll", "z"};
    static const char kIntegers[] = "diuxX";
    static const long long kNumbers[] = {0, 1, -1, 9, 10, 99, 100, -128, 255, 32767, -32768, 65535,
                                         INT_MAX, INT_MIN, 4294967295LL, LLONG_MAX, LLONG_MIN, 123456789012LL};
    static const char* const kTexts[] = {"", "x", "abc", "a longer text than most fields"};
    static const int kChars[] = {'q', ' ', 0x7f, 0xe9, -1};
    for (int i = 0; i < 4000 && !HasFailure(); ++i) {
        std::string f = kLiterals[pick(7)];
        f += '%';
        for (const char flag : {'-', '0', '+', ' '})
            if (pick(4) == 0) f += flag;
        if (pick(2)) f += std::to_string(pick(24));
        if (pick(3) == 0) f += "." + std::to_string(pick(12));
        const char* length = kLengths[pick(6)];
        f += length;
        const char type = kIntegers[pick(5)];
        f += type;
        f += kLiterals[pick(7)];
        f += '%';
        if (pick(3) == 0) f += '-';
        if (pick(2)) f += std::to_string(pick(20));
        const bool isText = pick(4) != 0;
        if (isText && pick(3) == 0) f += "." + std::to_string(pick(8));
        f += isText ? 's' : 'c';
        f += kLiterals[pick(7)];
        const bool isSigned = type == 'd' || type == 'i';
        const long long number = kNumbers[pick(18)];
        if (isText)
            ExpectGeneratedAtCapacities(f, isSigned, length, number, kTexts[pick(4)]);
        else
            ExpectGeneratedAtCapacities(f, isSigned, length, number, kChars[pick(5)]);
    }
}

// Doubles of every kind through every floating conversion, flag, width and
// precision, formats made at run time: the same bytes as snprintf, cut
// at capacities that end in the middle of a number.
template <u32 N>
void ExpectFloatSameAsSnprintf(const char* format, double value) {
    char ref[N];
    std::snprintf(ref, N, format, value);
    CFixedString<N> s("earlier text");
    EXPECT_TRUE(s.Format(format, value));
    EXPECT_STREQ(s.c_str(), ref) << format << " of " << value << " at " << N;
    EXPECT_EQ(s.Length(), u32(std::strlen(ref))) << format << " of " << value << " at " << N;
}

TEST(FixedStringFormat, FloatsAsSnprintf) {
    static const char* const kFormats[] = {
        "%f", "%F", "%e", "%E", "%g", "%G", "%lf", "%.2f", "%.0f", "%#.0f", "%.0e", "%#.0e", "%#.0E", "%.0g",
        "%#.0g", "%.1g", "%#g", "%#.3G", "%#.10g", "%.17g", "%.20e", "%.64f", "%.64g", "%.65f", "%.3f", "%.1e",
        // Widths with every flag, alone and together.
        "[%12f]", "[%-12f]", "[%012.3f]", "[%+f]", "[% f]", "[%+ .2f]", "[%-012.2f]", "[%#08.0f]", "[%+010.2e]",
        "[% 012.4g]", "[%-+#15.0G]", "[%08.3F]", "[%+012E]", "[%-#10.2g]", "[%0+#20.5g]", "[%3f]", "[%1.0e]",
        "a fairly long text before the number %.3f and after it"};
    static const double kValues[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, -0.1, 1.0 / 3.0, 2.0 / 3.0,
        // Halves, which round to even only when exact.
        0.125, 0.375, 2.5, 3.5, -2.5, 0.5, 1.5, 1.005, 2.675, 9.9995, 0.05, 999999.5, 99999.95, 0.00001,
        0.0001, 123456.0, 1234567.0, 1e15, 1e16, 1e17, 9007199254740993.0, 1e21, 1e22, 1e23,
        // Tiny and huge.
        DBL_TRUE_MIN, DBL_MIN, -DBL_MIN, 1e-300, 1e-5, 4.9e-324, 1e300, -1e300, DBL_MAX, -DBL_MAX,
        // Floats widened.
        double(0.1f), double(FLT_MAX), double(FLT_MIN), double(-3.4e-39f), double(16777217.0f),
        // Infinities and NaNs of both signs.
        INFINITY, -INFINITY, NAN, -NAN, std::copysign(NAN, -1.0)};
    for (const char* format : kFormats)
        for (const double value : kValues) {
            ExpectFloatSameAsSnprintf<1>(format, value);
            ExpectFloatSameAsSnprintf<4>(format, value);
            ExpectFloatSameAsSnprintf<9>(format, value);
            ExpectFloatSameAsSnprintf<40>(format, value);
            ExpectFloatSameAsSnprintf<400>(format, value);
            if (HasFailure()) return;
        }
}

// A process under a locale whose decimal mark is a comma: printf writes the
// comma, and so does the fixed string; in the C locale both write the stop.
TEST(FixedStringFormat, FloatsFollowTheLocaleAsSnprintf) {
    char ref[64];
    {
        CDecimalCommaLocale comma;
        ASSERT_DECIMAL_COMMA(comma);
        std::snprintf(ref, sizeof ref, "%d: %.2f %e %g %#.0f", 3, 1.5, 2.25, 0.5, 7.0);
        CFixedString<64> s;
        EXPECT_TRUE(s.Format("%d: %.2f %e %g %#.0f", 3, 1.5, 2.25, 0.5, 7.0));
        EXPECT_STREQ(s.c_str(), ref);
        EXPECT_STREQ(s.c_str(), "3: 1,50 2,250000e+00 0,5 7,");
        CCNumericScope numbers;
        EXPECT_TRUE(s.Format("%d: %.2f %e %g %#.0f", 3, 1.5, 2.25, 0.5, 7.0));
        EXPECT_STREQ(s.c_str(), "3: 1.50 2.250000e+00 0.5 7.");
    }
    CFixedString<64> s;
    EXPECT_TRUE(s.Format("%.2f", 1.5));
    EXPECT_STREQ(s.c_str(), "1.50");
}

// The failing conversion above really fails here, so that case shows what a
// format error leaves rather than a plain text.
TEST(FixedStringFormat, AFailedConversionKeepsWhatCameBeforeIt) {
    char ref[32];
    ASSERT_LT(std::snprintf(ref, sizeof ref, "x%sy%lsz", "ab", kUnencodable), 0);
    CFixedString<32> s("earlier");
    EXPECT_TRUE(s.Format("x%sy%lsz", "ab", kUnencodable));
    EXPECT_STREQ(s.c_str(), ref);
    EXPECT_STREQ(s.c_str(), "xaby");
    EXPECT_EQ(s.Length(), 4u);
    CFixedString<3> cut("e");
    EXPECT_TRUE(cut.Format("x%sy%lsz", "ab", kUnencodable));
    EXPECT_STREQ(cut.c_str(), "xa");
    // The same with no text argument (formatted in place): what came before
    // the failure and nothing of the earlier text, even when nothing came.
    const wint_t bad = wint_t(0xD800);
    ASSERT_LT(std::snprintf(ref, sizeof ref, "x%dy%lcz%.1f", 7, bad, 1.5), 0);
    CFixedString<32> inPlace("earlier text");
    EXPECT_TRUE(inPlace.Format("x%dy%lcz%.1f", 7, bad, 1.5));
    EXPECT_STREQ(inPlace.c_str(), ref);
    EXPECT_EQ(inPlace.Length(), u32(std::strlen(ref)));
    ASSERT_LT(std::snprintf(ref, sizeof ref, "%lc%.1f", bad, 1.5), 0);
    EXPECT_TRUE(inPlace.Format("%lc%.1f", bad, 1.5));
    EXPECT_STREQ(inPlace.c_str(), ref);
    EXPECT_EQ(inPlace.Length(), u32(std::strlen(ref)));
}

// Whatever the array held before, the byte at N - 1 is zero after a format,
// as records that copy the whole array rely on.
TEST(FixedStringFormat, LastByteIsZeroAfterConstructionAndFormat) {
    alignas(CFixedString<16>) unsigned char raw[sizeof(CFixedString<16>)];
    std::memset(raw, 'x', sizeof raw);
    auto* s = new (raw) CFixedString<16>();
    EXPECT_EQ(s->c_str()[15], '\0');
    std::memset(s->Buffer(), 'y', 16);
    EXPECT_TRUE(s->Format("%d", 12));
    EXPECT_STREQ(s->c_str(), "12");
    EXPECT_EQ(s->c_str()[15], '\0');
    s->~CFixedString<16>();
}

}  // namespace
