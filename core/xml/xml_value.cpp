/*
 * Reads numbers, flags, strings and vectors out of RapidXML values, tests names without regard to
 * letter case, and formats values back into text that a document owns. A typed reader first asks
 * HasValue, converts by the value's stated size, and writes its output once the text has been
 * accepted. The 32-bit integer readers share ParseUnsigned and differ in how they clamp its
 * result; the float and vector readers share FloatOrBits. The writers copy their text into the
 * document's pool, so it lasts until that document is cleared or destroyed. The allocation hooks
 * are the one process-wide state.
 */
#include "core/xml/xml_value.h"

#include "core/memory/mem.h"
#include "core/string/number_text.h"

#include <atomic>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool HasValue(const XmlBase* node) { return node && node->value() && node->value_size() != 0; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above both bases in use, 10 and 16, so any other character ends the number.
    return 99;
}

// Sign and magnitude as the C library reads them; overflow past 32 bits noted.
struct SParsed {
    bool negative = false;
    bool overflow = false;
    u64 magnitude = 0;
};

// Stops at the first character that is no digit of the base and reports no error: "12abc" reads 12
// and "abc" reads 0, so the integer readers built on it succeed on such text too.
SParsed ParseUnsigned(const char* s, size_t n, int base) {
    SParsed r;
    size_t i = 0;
    while (i < n && IsSpace(s[i])) ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) r.negative = s[i++] == '-';
    // The marker is skipped only when a hexadecimal digit follows it; "0xg" reads as the digit 0
    // and stops at the x.
    if (base == 16 && i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < n &&
        DigitValue(s[i + 2]) < 16)
        i += 2;
    for (; i < n && DigitValue(s[i]) < base; ++i) {
        r.magnitude = r.magnitude * u64(base) + u64(DigitValue(s[i]));
        if (r.magnitude > 0xFFFFFFFFull) {
            r.overflow = true;
            // Capping at each step keeps the next product inside 64 bits, however many digits
            // follow.
            r.magnitude = 0x100000000ull;  // stays above the limit
        }
    }
    return r;
}

std::string Copy(const XmlBase* node) { return std::string(node->value(), node->value_size()); }

// Data nearly always writes a name as the reader spells it: a byte that
// matches exactly skips the letter-case table. One pass, since the names
// are short and a library call costs more than the compare.
bool EqualsNoCase(const char* a, size_t na, const char* b, size_t nb) {
    if (na != nb) return false;
    // Indexed through unsigned char, since a plain char above 127 may be negative.
    const auto& upper = rapidxml::internal::lookup_tables<0>::lookup_upcase;
    for (size_t i = 0; i < na; ++i)
        if (a[i] != b[i] && upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

std::atomic<Xml::AllocFn> g_alloc{nullptr};
std::atomic<Xml::FreeFn> g_free{nullptr};

}  // namespace

namespace XmlNumber {

// Overflow wins over the sign: "-5000000000" gives 0xFFFFFFFF, and "-1" wraps to the same value.
u32 StrToUL32(const char* text, size_t length, int base) {
    const SParsed p = ParseUnsigned(text, length, base);
    if (p.overflow) return 0xFFFFFFFFu;
    const u32 m = u32(p.magnitude);
    return p.negative ? u32(0u - m) : m;
}

i32 StrToL32(const char* text, size_t length) {
    const SParsed p = ParseUnsigned(text, length, 10);
    // The negative side reaches one further than the positive: "-2147483648" is exact, and is
    // negated in 64 bits because 2147483648 does not fit an i32.
    if (p.negative) return (p.overflow || p.magnitude > 0x80000000ull) ? INT32_MIN : i32(-i64(p.magnitude));
    return (p.overflow || p.magnitude > 0x7FFFFFFFull) ? INT32_MAX : i32(p.magnitude);
}

// A text of at least three characters is raw hexadecimal bits when it has
// the marker (`prefixOnly`: "0x" at the start, else an "x" second) or is
// eight characters without a full stop; otherwise a decimal float.
f32 FloatOrBits(const char* text, size_t length, bool prefixOnly) {
    // The length test comes first, so text[1] is read only when it exists. "0x3F800000" is marked
    // and gives 1.0; "3F800000" gives the same by its length alone. "10000000" is therefore bits
    // too, while "1.000000" has a full stop and is decimal.
    const bool marked = length >= 3 && text[1] == 'x' && (!prefixOnly || text[0] == '0');
    const bool bits =
        length >= 3 && (marked || (length == 8 && std::memchr(text, '.', length) == nullptr));
    if (bits) {
        const u32 value = StrToUL32(text, length, 16);
        f32 f;
        std::memcpy(&f, &value, 4);
        return f;
    }
    // Past a float's range is an infinity, as the bits of one would be.
    const f64 v = NumberText::AtoF(std::string(text, length).c_str());
    // The v != v test lets a NaN through as itself; in the last arm v > 0 would be false for it
    // and make it minus infinity.
    return NumberText::FitsFloat(v) || v != v ? f32(v) : (v > 0 ? HUGE_VALF : -HUGE_VALF);
}

f32 TextToFloat(const char* text, size_t length) { return FloatOrBits(text, length, false); }

}  // namespace XmlNumber

namespace XmlValue {

// Null comes out only for a null node: RapidXML hands back an empty text for a node without a
// value.
bool GetRaw(const XmlBase* node, const char*& out) {
    out = node ? node->value() : nullptr;
    return true;
}

bool GetRawValue(const XmlBase* node, const char*& out) { return GetRaw(node, out); }

bool GetString(const XmlBase* node, CString& out) {
    if (!HasValue(node)) return false;
    out.Assign(node->value(), u32(node->value_size()));
    return true;
}

// The whole value must match, with no trimming: "TRUE" is taken, but " true" and "1" are refused.
bool GetBool(const XmlBase* node, bool& out) {
    if (!HasValue(node)) return false;
    if (EqualsNoCase(node->value(), node->value_size(), "true", 4)) {
        out = true;
        return true;
    }
    if (EqualsNoCase(node->value(), node->value_size(), "false", 5)) {
        out = false;
        return true;
    }
    return false;
}

bool GetUInt16(const XmlBase* node, u16& out) {
    if (!HasValue(node)) return false;
    // Keeps the low 16 bits and does not clamp: "70000" gives 4464.
    out = u16(XmlNumber::StrToUL32(node->value(), node->value_size(), 10));
    return true;
}

bool GetUInt(const XmlBase* node, u32& out) {
    if (!HasValue(node)) return false;
    out = XmlNumber::StrToUL32(node->value(), node->value_size(), 10);
    return true;
}

bool GetInt(const XmlBase* node, i32& out) {
    if (!HasValue(node)) return false;
    out = XmlNumber::StrToL32(node->value(), node->value_size());
    return true;
}

bool GetUInt64(const XmlBase* node, u64& out) {
    if (!HasValue(node)) return false;
    // The C function needs a terminator, while a value is bounded by its size, hence the copy.
    // Here the limits are the 64-bit ones.
    out = std::strtoull(Copy(node).c_str(), nullptr, 10);
    return true;
}

bool GetInt64(const XmlBase* node, i64& out) {
    if (!HasValue(node)) return false;
    out = std::strtoll(Copy(node).c_str(), nullptr, 10);
    return true;
}

// A NaN or an infinity is no value: it would pass every comparison and
// clamp after it.
bool GetFloat(const XmlBase* node, f32& out) {
    if (!HasValue(node)) return false;
    const f32 v = XmlNumber::TextToFloat(node->value(), node->value_size());
    // Bits can spell these as well: "7F800000" is an infinity and is refused.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// Takes up to four components and ignores the text after them. For "1, 2, 3" the tokens are "1,",
// " 2," and " 3", the number reader stops at the kept comma, and the result is 1, 2, 3, 1.
bool GetVector4(const XmlBase* node, f32 out[4]) {
    if (!HasValue(node)) return false;
    const char* s = node->value();
    const size_t n = node->value_size();
    f32 comps[4] = {0, 0, 0, 0};
    int count = 0;
    size_t start = 0;
    while (start < n && count < 4) {
        // A token runs to the next space or comma, which it keeps. Every
        // token after the first starts on the separator that ended the one
        // before; the first has none, so a leading separator ends it empty.
        size_t end = count == 0 ? start : start + 1;
        while (end < n && s[end] != ' ' && s[end] != ',') ++end;
        const size_t tokenEnd = end < n ? end + 1 : n;
        CFixedString<32> token;
        token.Assign(s + start, u32(tokenEnd - start));
        const char* t = token.c_str();
        size_t a = 0, b = token.Length();
        while (a < b && IsSpace(t[a])) ++a;
        while (b > a && IsSpace(t[b - 1])) --b;
        // A component is bits only when it begins with 0x: a plain float
        // text may have an x second.
        comps[count++] = XmlNumber::FloatOrBits(t + a, b - a, true);
        // Runs of commas are stepped over here, but a space stays as the next token's first
        // character and is trimmed there.
        start = end;
        while (start < n && s[start] == ',') ++start;
    }
    // Checked before the first write to out, so one bad component leaves the caller's whole vector
    // as it was.
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(comps[k])) return false;
    // Missing components default to 0, 0, 1: the text "5" gives 5, 0, 0, 1.
    out[2] = 0.0f;
    out[3] = 1.0f;
    out[0] = comps[0];
    out[1] = count >= 2 ? comps[1] : 0.0f;
    if (count >= 3) out[2] = comps[2];
    if (count >= 4) out[3] = comps[3];
    return true;
}

// Skips HasValue on purpose of its result: an empty value equals an empty text.
bool ValueEquals(const XmlBase* node, const char* text) {
    if (!node || !text) return false;
    return EqualsNoCase(node->value(), node->value_size(), text, std::strlen(text));
}

}  // namespace XmlValue

namespace XmlNode {

bool NameEquals(const XmlBase* node, const char* text) {
    if (!node || !text) return false;
    return EqualsNoCase(node->name(), node->name_size(), text, std::strlen(text));
}

bool NameEquals(const XmlBase* node, const char* text, size_t length) {
    return node && text && EqualsNoCase(node->name(), node->name_size(), text, length);
}

const char* GetAttributeValue(const XmlElement* node, const char* name) {
    if (!node) return nullptr;
    if (!name) {
        const rapidxml::xml_attribute<char>* a = node->first_attribute();
        return a ? a->value() : nullptr;
    }
    return GetAttributeValue(node, name, std::strlen(name));
}

const char* GetAttributeValue(const XmlElement* node, const char* name, size_t length) {
    // With a null name the two-argument form returns before it would call back here, so the pair
    // cannot recurse without end.
    if (!node || !name) return GetAttributeValue(node, nullptr);
    for (const rapidxml::xml_attribute<char>* a = node->first_attribute(); a; a = a->next_attribute())
        if (EqualsNoCase(a->name(), a->name_size(), name, length)) return a->value();
    return nullptr;
}

bool FindAttributeValue(const XmlElement* node, const char* value, const char* name) {
    if (!node || !value) return false;
    // Looks at the first attribute of that name only. The 0 makes RapidXML measure the name
    // itself, and false ignores letter case.
    const rapidxml::xml_attribute<char>* a = name ? node->first_attribute(name, 0, false) : node->first_attribute();
    return a && XmlValue::ValueEquals(a, value);
}

u32 CountChildren(const XmlElement* node, const char* name) {
    if (!node) return 0;
    u32 n = 0;
    // With a null name each child node counts, text nodes included, not just elements.
    for (const XmlElement* c = name ? node->first_node(name, 0, false) : node->first_node(); c;
         c = name ? c->next_sibling(name, 0, false) : c->next_sibling())
        ++n;
    return n;
}

}  // namespace XmlNode

namespace XmlText {
namespace {
template <u32 N>
const char* Store(XmlDocument& doc, const CFixedString<N>& text) {
    // The extra one copies the terminator, as RapidXML copies exactly the size it is given.
    return doc.allocate_string(text.c_str(), text.Length() + 1);
}
}  // namespace

const char* FormatBool(XmlDocument& doc, bool v) { return doc.allocate_string(v ? "true" : "false"); }

const char* FormatInt(XmlDocument& doc, i32 v) {
    CFixedString<16> s;
    s.Format("%d", v);
    return Store(doc, s);
}

const char* FormatUInt(XmlDocument& doc, u32 v) {
    CFixedString<16> s;
    s.Format("%u", v);
    return Store(doc, s);
}

const char* FormatInt64(XmlDocument& doc, i64 v) {
    // The longest i64 takes 20 characters with its sign, so 32 leaves room.
    CFixedString<32> s;
    s.Format("%lld", static_cast<long long>(v));
    return Store(doc, s);
}

const char* FormatUInt64(XmlDocument& doc, u64 v) {
    CFixedString<32> s;
    s.Format("%llu", static_cast<unsigned long long>(v));
    return Store(doc, s);
}

// A null format gives six decimals: 0.5 becomes "0.500000". Text longer than the buffer is cut by
// snprintf.
const char* FormatFloat(XmlDocument& doc, f32 v, const char* format) {
    char buf[1080];
    CCNumericScope numbers;
    std::snprintf(buf, sizeof buf, format ? format : "%f", double(v));
    return doc.allocate_string(buf);
}

const char* FormatHex4(XmlDocument& doc, u32 a, u32 b, u32 c, u32 d) {
    // Four values of at most 10 characters and three separators of 2 make 46, plus the terminator.
    CFixedString<50> s;
    s.Format("0x%x, 0x%x, 0x%x, 0x%x", a, b, c, d);
    return Store(doc, s);
}

}  // namespace XmlText

namespace XmlAllocHook {
void* Alloc(size_t size) { return Mem::DefaultHeap()->Alloc(size, 16, 0, 0, nullptr); }
// Returns the block to the heap Alloc draws from, so install the two as a pair.
void Free(void* p) {
    if (p) Mem::DefaultHeap()->Free(p, 0, 0, nullptr);
}
}  // namespace XmlAllocHook

namespace Xml {
void SetAllocationHooks(AllocFn alloc, FreeFn free) {
    g_alloc.store(alloc);
    g_free.store(free);
}

// Call it before the document allocates anything: RapidXML asserts that its pool is still unused
// when the allocator is set. With just one of the two hooks installed, the document keeps its own
// allocation.
void ApplyAllocationHooks(XmlDocument& doc) {
    AllocFn a = g_alloc.load();
    FreeFn f = g_free.load();
    if (a && f) doc.set_allocator(a, f);
}
}  // namespace Xml
