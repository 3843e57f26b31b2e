#include "core/string/string.h"

#include "core/memory/mem.h"
#include "core/string/utf8_case.h"

#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

char CString::s_szEmpty[1] = {0};

namespace {
char* AllocText(u32 size) { return static_cast<char*>(Mem::AllocArray(size, nullptr)); }

// Formatting goes through a copy; texts up to this size need no allocation.
constexpr u32 kFormatScratch = 1088;

bool Within(const char* p, const char* buffer, u32 capacity) {
    return capacity && p >= buffer && p < buffer + capacity;
}
}  // namespace

void CString::ToLower(CString& s) { Utf8Case::ToLower(reinterpret_cast<u8*>(s.m_pszBuffer), s.m_uLength); }

// --- CHeapString ---

CHeapString::CHeapString(u32 capacity, bool fixed) : m_bFixed(fixed) {
    if (capacity) {
        char* p = AllocText(capacity);
        if (p) {
            p[0] = 0;
            m_pszBuffer = p;
            m_uCapacity = capacity;
        }
    }
}

CHeapString::~CHeapString() { FreeBuffer(); }

void CHeapString::FreeBuffer() {
    if (m_pszBuffer && m_pszBuffer != s_szEmpty) Mem::FreeArray(m_pszBuffer);
    m_pszBuffer = s_szEmpty;
    m_uLength = 0;
    m_uCapacity = 0;
}

bool CHeapString::ReplaceBuffer(char* fresh, u32 size) {
    // The old buffer goes only after the new text is in (callers copy from it).
    char* old = m_pszBuffer;
    if (!fresh) {
        FreeBuffer();
        return false;
    }
    m_pszBuffer = fresh;
    m_uCapacity = size;
    if (old && old != s_szEmpty) Mem::FreeArray(old);
    return true;
}

bool CHeapString::Reserve(u32 capacity) {
    if (m_bFixed) return false;
    if (capacity == m_uCapacity) return true;
    if (capacity == 0) {
        FreeBuffer();
        return true;
    }
    if (capacity > m_uCapacity) {
        char* p = AllocText(capacity);
        if (!p) return false;
        std::memcpy(p, m_pszBuffer, m_uLength);
        p[m_uLength] = 0;
        if (m_pszBuffer != s_szEmpty) Mem::FreeArray(m_pszBuffer);
        m_pszBuffer = p;
        m_uCapacity = capacity;
        return true;
    }
    char* p = static_cast<char*>(Mem::Realloc(m_pszBuffer, capacity, 4, ALLOC_ARRAY));
    if (!p) return false;
    m_pszBuffer = p;
    if (m_uLength > capacity - 1) m_uLength = capacity - 1;
    p[m_uLength] = 0;
    m_uCapacity = capacity;
    return true;
}

bool CHeapString::Assign(const char* text, u32 count) {
    if (!text) return false;
    const u32 n = u32(strnlen(text, count));
    if (m_uCapacity < n + 1) {
        if (m_bFixed) return false;
        char* fresh = AllocText(n + 1);
        if (fresh) std::memcpy(fresh, text, n);
        if (!ReplaceBuffer(fresh, n + 1)) return false;
    } else {
        std::memmove(m_pszBuffer, text, n);
    }
    m_pszBuffer[n] = 0;
    m_uLength = n;
    return true;
}

bool CHeapString::Append(const char* text) {
    if (!text) return false;
    const u32 n = u32(std::strlen(text));
    // Growing frees the old buffer: keep appending from the string itself safe.
    const bool self = Within(text, m_pszBuffer, m_uCapacity);
    const size_t offset = self ? size_t(text - m_pszBuffer) : 0;
    if (m_uCapacity < m_uLength + n + 1) {
        if (!Reserve(m_uLength + n + 1)) return false;
        if (self) text = m_pszBuffer + offset;
    }
    std::memmove(m_pszBuffer + m_uLength, text, n);
    m_uLength += n;
    m_pszBuffer[m_uLength] = 0;
    return true;
}

bool CHeapString::Insert(const char* text, u32 position) {
    if (!text || position > m_uLength) return false;
    if (Within(text, m_pszBuffer, m_uCapacity)) {
        // The text moves with the tail (or with the buffer): insert a copy.
        CHeapString copy;
        return copy.Assign(text) && Insert(copy.c_str(), position);
    }
    const u32 n = u32(std::strlen(text));
    if (m_uCapacity < m_uLength + n + 1 && !Reserve(m_uLength + n + 1)) return false;
    if (n == 0) return true;
    std::memmove(m_pszBuffer + position + n, m_pszBuffer + position, m_uLength - position);
    std::memcpy(m_pszBuffer + position, text, n);
    m_uLength += n;
    m_pszBuffer[m_uLength] = 0;
    return true;
}

bool CHeapString::Format(const char* format, ...) {
    if (!format) return false;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 1) {
        va_end(args);
        return false;
    }
    int written;
    if (m_uCapacity < u32(n) + 1) {
        if (m_bFixed) {
            va_end(args);
            return false;
        }
        // Formatted into the new buffer before the old one goes, so arguments
        // may point at this string's own text.
        char* fresh = AllocText(u32(n) + 1);
        written = fresh ? std::vsnprintf(fresh, size_t(n) + 1, format, args) : -1;
        if (!ReplaceBuffer(fresh, u32(n) + 1)) {
            va_end(args);
            return false;
        }
    } else {
        // Through a copy, for the same reason: the formatter would overwrite
        // an argument that is this string's text before reading it.
        char local[kFormatScratch];
        char* scratch = u32(n) < sizeof local ? local : AllocText(u32(n) + 1);
        if (!scratch) {
            va_end(args);
            return false;
        }
        written = std::vsnprintf(scratch, size_t(n) + 1, format, args);
        if (written >= 0) std::memcpy(m_pszBuffer, scratch, size_t(n) + 1);
        if (scratch != local) Mem::FreeArray(scratch);
    }
    va_end(args);
    m_pszBuffer[m_uCapacity - 1] = 0;
    if (written < 0) m_pszBuffer[0] = 0;
    m_uLength = u32(std::strlen(m_pszBuffer));
    return written >= 0 && u32(written) <= m_uCapacity - 1;
}

// --- fixed-capacity bodies ---

namespace StringDetail {
u32 FixedAppend(char* buffer, u32 length, u32 capacity, const char* text) {
    const u32 room = capacity - 1 - length;
    const u32 n = u32(strnlen(text, room));
    std::memmove(buffer + length, text, n);
    buffer[length + n] = 0;
    return length + n;
}

bool FixedInsert(char* buffer, u32& length, u32 capacity, const char* text, u32 count, u32 position) {
    if (position > length || count > capacity - 1 - length) return false;
    if (count == 0) return true;
    const bool self = Within(text, buffer, capacity);
    const u32 offset = self ? u32(text - buffer) : 0;
    std::memmove(buffer + position + count, buffer + position, length - position);
    if (self) {
        // Inserting from the string itself: the part of the text before the
        // position stayed, the rest moved up with the tail.
        const u32 before = offset < position ? (position - offset < count ? position - offset : count) : 0;
        std::memmove(buffer + position, buffer + offset, before);
        std::memmove(buffer + position + before, buffer + offset + before + count, count - before);
    } else {
        std::memcpy(buffer + position, text, count);
    }
    length += count;
    buffer[length] = 0;
    return true;
}

u32 FixedAssign(char* buffer, u32 capacity, const char* text, u32 count) {
    if (count > capacity - 1) count = capacity - 1;
    const u32 n = u32(strnlen(text, count));
    std::memmove(buffer, text, n);
    // As strncpy: nothing of an earlier, longer text stays behind the new
    // one, since records copy the whole array.
    std::memset(buffer + n, 0, size_t(count - n) + 1);
    return n;
}

namespace {
// The common conversions are formatted here, straight into the buffer; any
// other conversion, flag or argument goes to vsnprintf. Both give the same
// bytes.
enum : u8 { kLeft = 1, kZero = 2, kPlus = 4, kSpace = 8, kAlternate = 16 };

struct SConversion {
    const char* literal;  // the format text before the conversion
    u32 literalLength;
    char type;  // d (any signed integer), u, x, X, s, c, %, f, F, e, E, g or G
    u8 flags;
    bool negative;
    i32 width;
    i32 precision;  // -1: none
    union {
        u64 value;  // magnitude of an integer, or the character
        double real;
    };
    const char* text;
};

// More conversions than this go to vsnprintf.
constexpr u32 kMaxConversions = 16;
// So is a width or precision above this, far beyond any text kept here.
constexpr i32 kMaxField = 1 << 20;
// And a floating precision above this: the digits must fit kFloatText.
constexpr i32 kMaxFloatPrecision = 64;
// The longest number written: the 309 integer digits of the largest double,
// the point and the precision.
constexpr u32 kFloatText = 309 + 1 + kMaxFloatPrecision + 8;

// From the bits: a comparison would see zero when denormals count as zero.
bool IsSubnormal(double v) {
    const u64 bits = std::bit_cast<u64>(v);
    return (bits & 0x7FF0000000000000ull) == 0 && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

// Whether printf writes numbers here as in the C locale: a process may have
// taken the user's locale, whose decimal mark vsnprintf then writes.
bool CNumeric() {
    const char* point = nl_langinfo(RADIXCHAR);
    return point[0] == '.' && point[1] == 0;
}

const char* ReadField(const char* p, i32& field) {
    i32 v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > kMaxField) return nullptr;
    }
    field = v;
    return p;
}

// Reads the format and takes its arguments without writing anything;
// returns the count of conversions, or -1 when vsnprintf has to do it.
int ReadConversions(const char* format, va_list args, SConversion* out, SConversion& tail, const char* buffer,
                    u32 capacity) {
    const char* p = format;
    int count = 0;
    for (;;) {
        // Literal runs in formats are short: a plain scan beats a call.
        const char* percent = p;
        while (*percent && *percent != '%') ++percent;
        if (!*percent) {
            tail.literal = p;
            tail.literalLength = u32(percent - p);
            return count;
        }
        if (count == int(kMaxConversions)) return -1;
        SConversion& c = out[count++];
        c.literal = p;
        c.literalLength = u32(percent - p);
        c.flags = 0;
        c.negative = false;
        c.width = 0;
        c.precision = -1;
        c.value = 0;
        c.text = nullptr;
        p = percent + 1;
        if (*p == '%') {
            c.type = '%';
            ++p;
            continue;
        }
        for (;; ++p) {
            if (*p == '-') c.flags |= kLeft;
            else if (*p == '0') c.flags |= kZero;
            else if (*p == '+') c.flags |= kPlus;
            else if (*p == ' ') c.flags |= kSpace;
            else if (*p == '#') c.flags |= kAlternate;
            else break;
        }
        p = ReadField(p, c.width);
        if (!p || *p == '$' || *p == '*') return -1;  // positions, widths from arguments
        if (*p == '.') {
            p = ReadField(p + 1, c.precision);
            if (!p || *p == '*') return -1;
        }
        const char* const sizeText = p;
        int size = 0;  // -2 hh, -1 h, 0 int, 1 long, 2 long long
        if (*p == 'h') {
            size = p[1] == 'h' ? -2 : -1;
            p += size == -2 ? 2 : 1;
        } else if (*p == 'l') {
            size = p[1] == 'l' ? 2 : 1;
            p += size;
        } else if (*p == 'z' || *p == 'j' || *p == 't') {
            size = 1;  // all of them long here
            ++p;
        }
        c.type = *p++;
        if ((c.flags & kAlternate) && c.type != 'f' && c.type != 'F' && c.type != 'e' && c.type != 'E' &&
            c.type != 'g' && c.type != 'G')
            return -1;
        switch (c.type) {
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                // A double, or one written %lf; ll and L read a long double.
                if (p - 1 != sizeText && !(p - 2 == sizeText && *sizeText == 'l')) return -1;
                if (c.precision > kMaxFloatPrecision) return -1;
                // %#g: the C library drops zeros it should keep where
                // rounding adds a digit ("1.e+06" for 999999.5), which is
                // not worth copying here.
                if ((c.flags & kAlternate) && (c.type == 'g' || c.type == 'G')) return -1;
                if (!CNumeric()) return -1;
                c.real = va_arg(args, double);
                // A subnormal's digits other than %f's zeros: with denormals
                // treated as zero (a library loaded with fast math sets that
                // for the process) to_chars sees a zero; the C library works
                // on the bits.
                if (c.type != 'f' && c.type != 'F' && IsSubnormal(c.real)) return -1;
                break;
            case 'd':
            case 'i': {
                long long v;
                if (size == 2) v = va_arg(args, long long);
                else if (size == 1) v = va_arg(args, long);
                else if (size == -1) v = short(va_arg(args, int));
                else if (size == -2) v = static_cast<signed char>(va_arg(args, int));
                else v = va_arg(args, int);
                c.type = 'd';
                c.negative = v < 0;
                c.value = c.negative ? 0 - u64(v) : u64(v);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                if (c.flags & (kPlus | kSpace)) return -1;
                if (size == 2) c.value = va_arg(args, unsigned long long);
                else if (size == 1) c.value = va_arg(args, unsigned long);
                else if (size == -1) c.value = static_cast<unsigned short>(va_arg(args, unsigned));
                else if (size == -2) c.value = static_cast<unsigned char>(va_arg(args, unsigned));
                else c.value = va_arg(args, unsigned);
                break;
            }
            case 's':
                if (size || (c.flags & ~kLeft)) return -1;
                c.text = va_arg(args, const char*);
                // A missing text, or this buffer's own: vsnprintf through a copy.
                if (!c.text || Within(c.text, buffer, capacity)) return -1;
                break;
            case 'c':
                if (size || c.precision >= 0 || (c.flags & ~kLeft)) return -1;
                c.value = static_cast<unsigned char>(va_arg(args, int));
                if (!c.value) return -1;  // a zero byte ends the text early
                break;
            default:
                return -1;
        }
    }
}

// Output cut at end, where the terminator goes.
struct SOutput {
    char* p;
    char* end;

    void Put(const char* s, size_t n) {
        const size_t room = size_t(end - p);
        if (n > room) n = room;
        // Most pieces are a few bytes: not worth a call.
        if (n <= 8) {
            for (size_t i = 0; i < n; ++i) p[i] = s[i];
        } else {
            std::memcpy(p, s, n);
        }
        p += n;
    }
    void Fill(char c, size_t n) {
        const size_t room = size_t(end - p);
        if (n > room) n = room;
        if (n) std::memset(p, c, n);
        p += n;
    }
};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of v ending at end; returns where they start.
char* Digits(u64 v, char type, char* end) {
    if (type == 'x' || type == 'X') {
        const char* hex = type == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
            *--end = hex[v & 15];
            v >>= 4;
        } while (v);
        return end;
    }
    while (v >= 100) {
        const u32 pair = u32(v % 100) * 2;
        v /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    }
    if (v >= 10) {
        end -= 2;
        end[0] = kDigitPairs[v * 2];
        end[1] = kDigitPairs[v * 2 + 1];
    } else {
        *--end = char('0' + v);
    }
    return end;
}

void PutInteger(SOutput& out, const SConversion& c) {
    char digits[24];
    char* const end = digits + sizeof digits;
    // A zero precision prints no digit for zero.
    char* start = c.precision == 0 && c.value == 0 ? end : Digits(c.value, c.type, end);
    const size_t count = size_t(end - start);
    const char sign = c.negative ? '-' : (c.flags & kPlus) ? '+' : (c.flags & kSpace) ? ' ' : 0;
    const size_t zeros = c.precision > 0 && size_t(c.precision) > count ? size_t(c.precision) - count : 0;
    const size_t used = (sign ? 1 : 0) + zeros + count;
    const size_t pad = size_t(c.width) > used ? size_t(c.width) - used : 0;
    if (!(c.flags & kLeft) && !((c.flags & kZero) && c.precision < 0)) out.Fill(' ', pad);
    if (sign) out.Put(&sign, 1);
    if (!(c.flags & kLeft) && (c.flags & kZero) && c.precision < 0) out.Fill('0', pad);
    out.Fill('0', zeros);
    out.Put(start, count);
    if (c.flags & kLeft) out.Fill(' ', pad);
}

// As printf in the C locale: std::to_chars with a precision gives the
// digits of %.*f, %.*e and %.*g; the sign, flags, width, the default
// precision and the texts of the infinities and NaNs are added here.
void PutFloat(SOutput& out, const SConversion& c) {
    char text[kFloatText];
    char* end = text;
    const bool upper = c.type == 'F' || c.type == 'E' || c.type == 'G';
    const char kind = char(c.type | 0x20);
    const bool alternate = (c.flags & kAlternate) != 0;
    const double v = std::fabs(c.real);
    const bool finite = std::isfinite(v);
    if (!finite) {
        const char* name = std::isinf(v) ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan");
        for (int i = 0; i < 3; ++i) *end++ = name[i];
    } else {
        const int precision = c.precision < 0 ? 6 : c.precision;
        char* const last = text + sizeof text;
        bool scientific = kind == 'e';
        if (kind == 'f') {
            end = std::to_chars(text, last, v, std::chars_format::fixed, precision).ptr;
        } else if (kind == 'e') {
            end = std::to_chars(text, last, v, std::chars_format::scientific, precision).ptr;
        } else {
            end = std::to_chars(text, last, v, std::chars_format::general, precision).ptr;
            scientific = std::find(text, end, 'e') != end;
        }
        if (alternate && std::find(text, end, '.') == end) {
            // '#' always writes the point: after the first digit of a
            // mantissa, or at the end of a fixed number.
            char* at = scientific ? text + 1 : end;
            std::memmove(at + 1, at, size_t(end - at));
            *at = '.';
            ++end;
        }
        if (upper && scientific)
            for (char* p = text; p != end; ++p)
                if (*p == 'e') *p = 'E';
    }
    const bool negative = std::signbit(c.real);
    const char sign = negative ? '-' : (c.flags & kPlus) ? '+' : (c.flags & kSpace) ? ' ' : 0;
    const size_t count = size_t(end - text);
    const size_t used = (sign ? 1 : 0) + count;
    const size_t pad = size_t(c.width) > used ? size_t(c.width) - used : 0;
    // No zero padding for the infinities and NaNs.
    const bool zeros = finite && (c.flags & (kZero | kLeft)) == kZero;
    if (!(c.flags & kLeft) && !zeros) out.Fill(' ', pad);
    if (sign) out.Put(&sign, 1);
    if (zeros) out.Fill('0', pad);
    out.Put(text, count);
    if (c.flags & kLeft) out.Fill(' ', pad);
}

void PutText(SOutput& out, const SConversion& c) {
    // Only as far as the output or the padding can show.
    size_t limit = size_t(out.end - out.p);
    if (size_t(c.width) > limit) limit = size_t(c.width);
    if (c.precision >= 0 && size_t(c.precision) < limit) limit = size_t(c.precision);
    const size_t n = strnlen(c.text, limit);
    const size_t pad = size_t(c.width) > n ? size_t(c.width) - n : 0;
    if (!(c.flags & kLeft)) out.Fill(' ', pad);
    out.Put(c.text, n);
    if (c.flags & kLeft) out.Fill(' ', pad);
}

}  // namespace

bool FixedFormatCommon(char* buffer, u32 capacity, const char* format, va_list args, u32& length) {
    if (!format || Within(format, buffer, capacity)) return false;
    SConversion conversions[kMaxConversions];
    SConversion tail;
    const int count = ReadConversions(format, args, conversions, tail, buffer, capacity);
    if (count < 0) return false;
    SOutput out{buffer, buffer + capacity - 1};
    for (int i = 0; i < count; ++i) {
        const SConversion& c = conversions[i];
        out.Put(c.literal, c.literalLength);
        switch (c.type) {
            case '%': out.Put("%", 1); break;
            case 's': PutText(out, c); break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': PutFloat(out, c); break;
            case 'c': {
                const char ch = char(c.value);
                const size_t pad = c.width > 1 ? size_t(c.width) - 1 : 0;
                if (!(c.flags & kLeft)) out.Fill(' ', pad);
                out.Put(&ch, 1);
                if (c.flags & kLeft) out.Fill(' ', pad);
                break;
            }
            default: PutInteger(out, c); break;
        }
    }
    out.Put(tail.literal, tail.literalLength);
    *out.p = 0;
    buffer[capacity - 1] = 0;
    length = u32(out.p - buffer);
    return true;
}

namespace {
// Whether some conversion of the format reaches memory through its argument
// (%s and %S read it, %n writes it): only then may the formatter meet this
// buffer's own bytes.
bool ReachesMemory(const char* p) {
    for (;;) {
        while (*p && *p != '%') ++p;
        if (!*p) return false;
        ++p;
        // Flags, widths, precisions, positions and sizes.
        while ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '.' ||
               *p == '*' || *p == '$' || *p == '\'' || *p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' ||
               *p == 'j' || *p == 'z' || *p == 't' || *p == 'I')
            ++p;
        if (*p == 's' || *p == 'S' || *p == 'n') return true;
        if (!*p) return false;
        ++p;
    }
}
}  // namespace

u32 FixedFormat(char* buffer, u32 capacity, const char* format, va_list args) {
    // Nothing of this buffer can reach the formatter: straight in, as
    // snprintf into an array, without the copy.
    if (format && !Within(format, buffer, capacity) && !ReachesMemory(format)) {
        buffer[0] = 0;
        std::vsnprintf(buffer, capacity, format, args);
        buffer[capacity - 1] = 0;
        return u32(std::strlen(buffer));
    }
    // Formatted into a copy first: an argument may be this buffer's own text,
    // which formatting in place would overwrite before reading it.
    char local[kFormatScratch];
    char* scratch = capacity <= sizeof local ? local : AllocText(capacity);
    if (!scratch) scratch = buffer;  // no room for a copy: in place
    // A conversion that fails keeps what the formatter wrote before it, as
    // snprintf into an array would; a formatter that wrote nothing at all
    // leaves the empty text, not the copy's old bytes.
    if (scratch != buffer) scratch[0] = 0;
    if (format) std::vsnprintf(scratch, capacity, format, args);
    else scratch[0] = 0;
    scratch[capacity - 1] = 0;
    if (scratch == buffer) return u32(std::strlen(buffer));
    // The copy finds the length on the way (up to the first zero byte, as
    // strlen would): reading the text just written twice stalls on the
    // pending stores.
    const u32 length = u32(stpcpy(buffer, scratch) - buffer);
    buffer[capacity - 1] = 0;
    if (scratch != local) Mem::FreeArray(scratch);
    return length;
}
}  // namespace StringDetail
