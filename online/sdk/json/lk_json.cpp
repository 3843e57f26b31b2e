#include "online/sdk/json/lk_json.h"

#include "online/sdk/foundation/lk_log.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipSpace(const char* p) {
    while (isJSONSpace(*p)) ++p;
    return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// From a string's opening quote: the position of its closing quote, or of
// the text's end when the string is not closed.
const char* findStringClose(const char* quote) {
    const char* p = quote + 1;
    while (*p && *p != '"') {
        if (*p == '\\' && p[1]) ++p;
        ++p;
    }
    return p;
}

// Writes the 6-character "\u%04x" form of a code unit.
void writeUnicodeEscape(char* out, uint32_t unit) {
    char form[8];
    lkSnprintf(form, sizeof form, "\\u%04x", static_cast<unsigned>(unit));
    std::memcpy(out, form, 6);
}

// The escaped form of the byte sequence starting at p: its length (0 only
// at the text's end), the bytes it consumes, and the code units to write as
// "\u%04x" (or the one character to write after a backslash, or the byte
// itself).
struct EscapeStep {
    size_t consumed = 1;
    size_t length = 1;
    char plain = 0;      // copied unchanged when length is 1
    char named = 0;      // written after a backslash when length is 2
    uint32_t units[2] = {0, 0};
    int unitCount = 0;   // "\u%04x" forms
};

EscapeStep escapeStep(const unsigned char* p) {
    EscapeStep step;
    const unsigned char c = p[0];
    switch (c) {
        case '"': step.named = '"'; break;
        case '\\': step.named = '\\'; break;
        case 0x08: step.named = 'b'; break;
        case 0x09: step.named = 't'; break;
        case 0x0A: step.named = 'n'; break;
        case 0x0C: step.named = 'f'; break;
        case 0x0D: step.named = 'r'; break;
        default: break;
    }
    if (step.named) {
        step.length = 2;
        return step;
    }
    if (c < 0x20) {
        step.units[0] = c;
        step.unitCount = 1;
    } else if (c < 0x80) {
        step.plain = static_cast<char>(c);
        return step;
    } else {
        size_t trail = 0;
        uint32_t point = 0;
        if ((c & 0xE0) == 0xC0) {
            trail = 1;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            trail = 2;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            trail = 3;
            point = c & 0x07;
        }
        // A sequence cut short by the text's end counts as a stray byte.
        for (size_t i = 1; i <= trail; ++i) {
            if (p[i] == 0) {
                trail = 0;
                point = 0;
                break;
            }
        }
        if (trail == 0) {
            step.units[0] = 0;
            step.unitCount = 1;
        } else {
            for (size_t i = 1; i <= trail; ++i) point = (point << 6) | (p[i] & 0x3F);
            step.consumed = trail + 1;
            if (point < 0x10000) {
                step.units[0] = point;
                step.unitCount = 1;
            } else {
                const uint32_t v = point - 0x10000;
                step.units[0] = 0xD800 + (v >> 10);
                step.units[1] = 0xDC00 + (v & 0x3FF);
                step.unitCount = 2;
            }
        }
    }
    step.length = static_cast<size_t>(step.unitCount) * 6;
    return step;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits at p, within the n bytes left; -1 when not.
long readHex4(const char* p, size_t n) {
    if (n < 4) return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0) return -1;
        value = (value << 4) | h;
    }
    return value;
}

size_t utf8Length(uint32_t point) {
    if (point < 0x80) return 1;
    if (point < 0x800) return 2;
    if (point < 0x10000) return 3;
    return 4;
}

void writeUtf8(char* out, uint32_t point) {
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
    } else if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out[0] = static_cast<char>(0xF0 | (point >> 18));
        out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (point & 0x3F));
    }
}

// One step of unescaping at text[i] (n bytes left): the bytes consumed and
// either a code point to encode as UTF-8 or a single byte.
struct UnescapeStep {
    size_t consumed = 1;
    bool isPoint = false;
    uint32_t point = 0;
    char byte = 0;
};

UnescapeStep unescapeStep(const char* p, size_t n) {
    UnescapeStep step;
    if (p[0] != '\\' || n < 2) {
        // A backslash that ends the text is kept as it stands.
        step.byte = p[0];
        return step;
    }
    step.consumed = 2;
    switch (p[1]) {
        case 'n': step.byte = '\n'; return step;
        case 'r': step.byte = '\r'; return step;
        case 't': step.byte = '\t'; return step;
        case 'b': step.byte = 0x08; return step;
        case 'f': step.byte = 0x0C; return step;
        case 'u': break;
        default: step.byte = p[1]; return step;
    }
    const long unit = readHex4(p + 2, n - 2);
    if (unit < 0) {
        // No code follows: the 'u' stands for itself.
        step.byte = 'u';
        return step;
    }
    step.consumed = 6;
    step.isPoint = true;
    step.point = static_cast<uint32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF && n >= 12 && p[6] == '\\' && p[7] == 'u') {
        const long low = readHex4(p + 8, n - 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            step.consumed = 12;
            step.point = 0x10000 + ((static_cast<uint32_t>(unit & 0x3FF) << 10) |
                                    static_cast<uint32_t>(low & 0x3FF));
        }
    }
    return step;
}

}  // namespace

// ---------------------------------------------------------------- escaping

size_t lkJSON::escapeString(const char* text, char* buffer, size_t size) {
    if (!text) text = "";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t needed = 0;
    for (size_t i = 0; bytes[i];) {
        const EscapeStep step = escapeStep(bytes + i);
        needed += step.length;
        i += step.consumed;
    }
    if (!buffer || needed >= size) return needed;
    char* out = buffer;
    for (size_t i = 0; bytes[i];) {
        const EscapeStep step = escapeStep(bytes + i);
        if (step.named) {
            *out++ = '\\';
            *out++ = step.named;
        } else if (step.unitCount == 0) {
            *out++ = step.plain;
        } else {
            for (int u = 0; u < step.unitCount; ++u, out += 6) writeUnicodeEscape(out, step.units[u]);
        }
        i += step.consumed;
    }
    *out = '\0';
    return needed;
}

size_t lkJSON::unescapeString(const char* text, size_t length, char* buffer, size_t size) {
    if (!text) return 0;
    size_t needed = 0;
    for (size_t i = 0; i < length;) {
        const UnescapeStep step = unescapeStep(text + i, length - i);
        needed += step.isPoint ? utf8Length(step.point) : 1;
        i += step.consumed;
    }
    if (!buffer || needed >= size) return needed;
    char* out = buffer;
    for (size_t i = 0; i < length;) {
        const UnescapeStep step = unescapeStep(text + i, length - i);
        if (step.isPoint) {
            writeUtf8(out, step.point);
            out += utf8Length(step.point);
        } else {
            *out++ = step.byte;
        }
        i += step.consumed;
    }
    *out = '\0';
    return needed;
}


// ------------------------------------------------------------------ reader

bool lkJSON::parse(const char* text) {
    m_valid = text != nullptr && readAt(text);
    return m_valid;
}

void lkJSON::reset() {
    m_start = nullptr;
    m_end = nullptr;
}

bool lkJSON::readAt(const char* p) {
    *this = lkJSON();
    if (!p) return false;
    p = skipSpace(p);
    const char c = *p;
    m_start = p;
    m_count = 1;
    if (isDigit(c) || c == '-') {
        m_kind = LK_JSON_NUMBER;
        const char* q = p;
        if (*q == '-') ++q;
        if (*q == '0') {
            ++q;
        } else if (isDigit(*q)) {
            while (isDigit(*q)) ++q;
        }
        if (*q == '.') {
            m_fraction = true;
            ++q;
            while (isDigit(*q)) ++q;
        }
        if (*q == 'e' || *q == 'E') {
            ++q;
            if (*q == '+' || *q == '-') ++q;
            while (isDigit(*q)) ++q;
        }
        m_end = q;
    } else if (c == '"') {
        m_kind = LK_JSON_STRING;
        const char* close = findStringClose(p);
        m_end = *close ? close + 1 : close;
    } else if (c == 't' || c == 'f' || c == 'n') {
        const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        const size_t length = std::strlen(word);
        m_kind = c == 'n' ? LK_JSON_NULL : LK_JSON_BOOLEAN;
        // Another spelling keeps an empty extent: a valid view that no
        // conversion accepts.
        m_end = std::strncmp(p, word, length) == 0 ? p + length : p;
    } else if (c == '[' || c == '{') {
        m_kind = c == '[' ? LK_JSON_ARRAY : LK_JSON_OBJECT;
        const char separator = c == '[' ? ',' : ':';
        uint32_t separators = 0;
        bool content = false;
        int depth = 0;
        const char* q = p;
        while (*q) {
            const char d = *q;
            if (d == '"') {
                content = true;
                q = findStringClose(q);
                if (*q) ++q;
                continue;
            }
            ++q;
            if (d == '[' || d == '{') {
                if (depth > 0) content = true;
                ++depth;
            } else if (d == ']' || d == '}') {
                if (--depth == 0) break;
            } else if (depth == 1) {
                if (d == separator) ++separators;
                if (!isJSONSpace(d)) content = true;
            }
        }
        m_end = q;
        if (m_kind == LK_JSON_OBJECT)
            m_count = separators;
        else
            m_count = content ? separators + 1 : 0;
    } else {
        *this = lkJSON();
        lkLogMessage("lkJSON: no value at '%.16s'", p);
        return false;
    }
    m_valid = true;
    return true;
}

bool lkJSON::getMember(const char* name, lkJSON& out) const {
    // out may be this very view.
    const lkJSON object = *this;
    out = lkJSON();
    return object.findMember(name, out);
}

bool lkJSON::findMember(const char* name, lkJSON& out) const {
    if (m_kind != LK_JSON_OBJECT || !m_start || !name) return false;
    char key[kMaxKeyLength + 3];
    const size_t escaped = escapeString(name, nullptr, 0);
    if (escaped > kMaxKeyLength) {
        lkLogMessage("lkJSON: member name too long (%zu)", escaped);
        return false;
    }
    key[0] = '"';
    escapeString(name, key + 1, sizeof key - 1);
    key[escaped + 1] = '"';
    const size_t keyLength = escaped + 2;

    const char* p = skipSpace(m_start + 1);
    while (p < m_end) {
        if (std::strncmp(p, key, keyLength) == 0) {
            const char* q = skipSpace(p + keyLength);
            if (*q == ':') ++q;
            lkJSON value;
            if (value.readAt(q) && value.m_start < m_end) {
                out = value;
                return true;
            }
        }
        // Step over this member: its name, the ':', its value and a ','.
        lkJSON part;
        if (!part.readAt(p) || part.m_end == part.m_start) return false;
        const char* q = skipSpace(part.m_end);
        if (*q == ':') ++q;
        if (!part.readAt(q) || part.m_end == part.m_start) return false;
        q = skipSpace(part.m_end);
        if (*q == ',') ++q;
        p = skipSpace(q);
    }
    return false;
}

bool lkJSON::hasMember(const char* name) const {
    lkJSON value;
    return getMember(name, value);
}

bool lkJSON::getElement(uint32_t index, lkJSON& out) const {
    // out may be this very view.
    const char* start = m_start;
    const bool array = m_kind == LK_JSON_ARRAY && m_count > 0 && start;
    out = lkJSON();
    if (!array) return false;
    lkJSON element;
    if (!element.readAt(start + 1)) return false;
    for (uint32_t i = 0; i < index; ++i) {
        const char* q = skipSpace(element.m_end);
        if (*q != ',' || !element.readAt(q + 1)) return false;
    }
    out = element;
    return true;
}

bool lkJSON::stringContent(const char*& begin, size_t& length) const {
    if (m_kind != LK_JSON_STRING || !m_start) return false;
    begin = m_start + 1;
    length = static_cast<size_t>(findStringClose(m_start) - begin);
    return true;
}

namespace {

// Where a number view's digits begin: a number itself, or the text after a
// string's opening quote.
const char* numberText(lkJSONKind kind, const char* start) {
    if (!start) return nullptr;
    if (kind == LK_JSON_NUMBER) return start;
    if (kind == LK_JSON_STRING) return start + 1;
    return nullptr;
}

// The C library's signed and unsigned conversions in base 10; the range
// error they may raise is not left behind.
bool convertSigned(const char* text, long long minimum, long long maximum, long long& value, const char* type) {
    if (!text) return false;
    const int saved = errno;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    const bool ok = end != text && errno != ERANGE && value >= minimum && value <= maximum;
    errno = saved;
    if (!ok) lkLogMessage("lkJSON: not a %s", type);
    return ok;
}

// Unsigned as strtoul of the width does it: a sign is accepted and a minus
// wraps, a magnitude beyond the width is a range error.
bool convertUnsigned(const char* text, unsigned long long maximum, unsigned long long& value, const char* type) {
    if (!text) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    bool ok = isDigit(*p);
    if (ok) {
        const int saved = errno;
        errno = 0;
        const unsigned long long magnitude = std::strtoull(p, nullptr, 10);
        ok = errno != ERANGE && magnitude <= maximum;
        errno = saved;
        if (ok) value = (negative ? 0ull - magnitude : magnitude) & maximum;
    }
    if (!ok) lkLogMessage("lkJSON: not a %s", type);
    return ok;
}

}  // namespace

bool lkJSON::asInt32(int32_t& out) const {
    long long value = 0;
    if (!convertSigned(numberText(m_kind, m_start), INT32_MIN, INT32_MAX, value, "Int32")) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool lkJSON::asInt64(int64_t& out) const {
    long long value = 0;
    if (!convertSigned(numberText(m_kind, m_start), LLONG_MIN, LLONG_MAX, value, "Int64")) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool lkJSON::asUInt32(uint32_t& out) const {
    unsigned long long value = 0;
    if (!convertUnsigned(numberText(m_kind, m_start), UINT32_MAX, value, "UInt32")) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool lkJSON::asUInt64(uint64_t& out) const {
    unsigned long long value = 0;
    if (!convertUnsigned(numberText(m_kind, m_start), ULLONG_MAX, value, "UInt64")) return false;
    out = static_cast<uint64_t>(value);
    return true;
}

bool lkJSON::getBool(const char* name, bool& out) const {
    lkJSON value;
    if (!getMember(name, value) || value.m_kind != LK_JSON_BOOLEAN) return false;
    if (std::strncmp(value.m_start, "true", 4) == 0) {
        out = true;
        return true;
    }
    if (std::strncmp(value.m_start, "false", 5) == 0) {
        out = false;
        return true;
    }
    return false;
}

bool lkJSON::getInt32(const char* name, int32_t& out) const {
    lkJSON value;
    return getMember(name, value) && value.asInt32(out);
}

bool lkJSON::getUInt32(const char* name, uint32_t& out) const {
    lkJSON value;
    return getMember(name, value) && value.asUInt32(out);
}

bool lkJSON::getUInt64(const char* name, uint64_t& out) const {
    lkJSON value;
    return getMember(name, value) && value.asUInt64(out);
}

bool lkJSON::getString(const char* name, char* buffer, size_t size) const {
    lkJSON value;
    const char* begin = nullptr;
    size_t length = 0;
    if (!buffer || !getMember(name, value) || !value.stringContent(begin, length)) return false;
    if (unescapeString(begin, length, nullptr, 0) >= size) return false;
    unescapeString(begin, length, buffer, size);
    return true;
}

// ------------------------------------------------------------------ writer

lkJSONWriter::lkJSONWriter(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(buffer ? capacity : 0) {}

void lkJSONWriter::detach() {
    m_buffer = nullptr;
    m_capacity = 0;
}

bool lkJSONWriter::objectOnTop() const {
    return m_buffer && m_depth > 0 && m_stack[m_depth - 1].kind == LK_JSON_OBJECT;
}

bool lkJSONWriter::beginObject() {
    if (!m_buffer || m_length + 2 >= m_capacity || m_depth >= kMaxDepth) return false;
    m_buffer[m_length++] = '{';
    m_buffer[m_length] = '\0';
    m_stack[m_depth++] = Level{LK_JSON_OBJECT, true};
    return true;
}

bool lkJSONWriter::endObject() {
    if (!objectOnTop() || m_length + 2 >= m_capacity) return false;
    m_buffer[m_length++] = '}';
    m_buffer[m_length] = '\0';
    --m_depth;
    return true;
}

void lkJSONWriter::writeMemberHead(const char* name, size_t escapedNameLength) {
    Level& level = m_stack[m_depth - 1];
    if (!level.first) {
        m_buffer[m_length++] = ',';
        m_buffer[m_length++] = ' ';
    }
    level.first = false;
    m_buffer[m_length++] = '"';
    lkJSON::escapeString(name, m_buffer + m_length, m_capacity - m_length);
    m_length += escapedNameLength;
    m_buffer[m_length++] = '"';
    m_buffer[m_length++] = ':';
    m_buffer[m_length++] = ' ';
}

bool lkJSONWriter::addString(const char* name, const char* text) {
    if (!objectOnTop() || !name || !text) return false;
    const size_t nameLength = lkJSON::escapeString(name, nullptr, 0);
    const size_t textLength = lkJSON::escapeString(text, nullptr, 0);
    const size_t comma = m_stack[m_depth - 1].first ? 0 : 2;
    if (m_length + nameLength + textLength + 7 + comma >= m_capacity) return false;
    writeMemberHead(name, nameLength);
    m_buffer[m_length++] = '"';
    lkJSON::escapeString(text, m_buffer + m_length, m_capacity - m_length);
    m_length += textLength;
    m_buffer[m_length++] = '"';
    m_buffer[m_length] = '\0';
    return true;
}

bool lkJSONWriter::addUInt64(const char* name, uint64_t value, bool quoted) {
    if (!objectOnTop() || !name) return false;
    char digits[24];
    const int count = lkSnprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    if (count <= 0) return false;
    const size_t digitCount = static_cast<size_t>(count);
    const size_t nameLength = lkJSON::escapeString(name, nullptr, 0);
    const size_t comma = m_stack[m_depth - 1].first ? 0 : 2;
    if (m_length + digitCount + nameLength + (quoted ? 7 : 5) + comma >= m_capacity) return false;
    writeMemberHead(name, nameLength);
    if (quoted) m_buffer[m_length++] = '"';
    std::memcpy(m_buffer + m_length, digits, digitCount);
    m_length += digitCount;
    if (quoted) m_buffer[m_length++] = '"';
    m_buffer[m_length] = '\0';
    return true;
}

// ---------------------------------------------------------- document model

struct lkJSONValue::Array {
    lkJSONValue* items;
    uint32_t capacity;
    uint32_t count;
};

namespace {

lkString* makeText(const char* text, size_t length) {
    return new (lkAllocate(sizeof(lkString))) lkString(text, length);
}

lkString* copyText(const lkString& text) { return new (lkAllocate(sizeof(lkString))) lkString(text); }

void freeText(lkString* text) {
    text->~lkString();
    lkDeallocate(text);
}

// The unescaped text of [begin, begin + length) as an SDK string.
lkString unescapedText(const char* begin, size_t length) {
    const size_t needed = lkJSON::unescapeString(begin, length, nullptr, 0);
    char small[256];
    char* buffer = needed < sizeof small ? small : static_cast<char*>(lkAllocate(needed + 1));
    lkJSON::unescapeString(begin, length, buffer, needed + 1);
    lkString text(buffer, needed);
    if (buffer != small) lkDeallocate(buffer);
    return text;
}

}  // namespace

lkJSONValue::lkJSONValue(lkJSONKind kind) {
    switch (kind) {
        case LK_JSON_STRING:
        case LK_JSON_NUMBER:
        case LK_JSON_BOOLEAN:
            m_text = makeText("", 0);
            break;
        case LK_JSON_ARRAY:
            m_array = new (lkAllocate(sizeof(Array))) Array{nullptr, 0, 0};
            break;
        case LK_JSON_OBJECT:
            m_object = new lkJSONObject();
            break;
        default:
            return;
    }
    m_kind = kind;
}

lkJSONValue::lkJSONValue(const lkJSONValue& other) { copyFrom(other); }

lkJSONValue& lkJSONValue::operator=(const lkJSONValue& other) {
    if (this == &other) return *this;
    // Copied first: other may live inside this value's own tree.
    lkJSONValue copy(other);
    if (m_kind == LK_JSON_ARRAY && copy.m_kind == LK_JSON_ARRAY && m_array->capacity >= copy.m_array->count) {
        // The storage is reused, and given back in part when it would stand
        // mostly empty.
        Array& mine = *m_array;
        Array& theirs = *copy.m_array;
        for (uint32_t i = 0; i < mine.count; ++i) mine.items[i].~lkJSONValue();
        for (uint32_t i = 0; i < theirs.count; ++i) {
            ::new (&mine.items[i]) lkJSONValue();
            mine.items[i].takeFrom(theirs.items[i]);
        }
        mine.count = theirs.count;
        if (mine.capacity > 4 * static_cast<uint64_t>(mine.count)) setArrayCapacity(mine.capacity / 2);
        return *this;
    }
    reset();
    takeFrom(copy);
    return *this;
}

lkJSONValue::~lkJSONValue() { reset(); }

void lkJSONValue::reset() {
    switch (m_kind) {
        case LK_JSON_STRING:
        case LK_JSON_NUMBER:
        case LK_JSON_BOOLEAN:
            freeText(m_text);
            break;
        case LK_JSON_ARRAY:
            for (uint32_t i = 0; i < m_array->count; ++i) m_array->items[i].~lkJSONValue();
            lkDeallocate(m_array->items);
            lkDeallocate(m_array);
            break;
        case LK_JSON_OBJECT:
            delete m_object;
            break;
        default:
            break;
    }
    m_kind = LK_JSON_NULL;
    m_payload = nullptr;
}

void lkJSONValue::copyFrom(const lkJSONValue& other) {
    switch (other.m_kind) {
        case LK_JSON_STRING:
        case LK_JSON_NUMBER:
        case LK_JSON_BOOLEAN:
            m_text = copyText(*other.m_text);
            break;
        case LK_JSON_ARRAY: {
            const Array& theirs = *other.m_array;
            Array* mine = new (lkAllocate(sizeof(Array))) Array{nullptr, theirs.count, 0};
            if (theirs.count)
                mine->items = static_cast<lkJSONValue*>(lkAllocate(sizeof(lkJSONValue) * theirs.count));
            for (; mine->count < theirs.count; ++mine->count)
                ::new (&mine->items[mine->count]) lkJSONValue(theirs.items[mine->count]);
            m_array = mine;
            break;
        }
        case LK_JSON_OBJECT:
            m_object = new lkJSONObject(*other.m_object);
            break;
        default:
            m_kind = LK_JSON_NULL;
            m_payload = nullptr;
            return;
    }
    m_kind = other.m_kind;
}

void lkJSONValue::takeFrom(lkJSONValue& other) {
    m_kind = other.m_kind;
    m_payload = other.m_payload;
    other.m_kind = LK_JSON_NULL;
    other.m_payload = nullptr;
}

void lkJSONValue::setArrayCapacity(uint32_t capacity) {
    Array& array = *m_array;
    lkJSONValue* items = capacity ? static_cast<lkJSONValue*>(lkAllocate(sizeof(lkJSONValue) * capacity)) : nullptr;
    for (uint32_t i = 0; i < array.count; ++i) {
        ::new (&items[i]) lkJSONValue();
        items[i].takeFrom(array.items[i]);
        array.items[i].~lkJSONValue();
    }
    lkDeallocate(array.items);
    array.items = items;
    array.capacity = capacity;
}

void lkJSONValue::appendTaking(lkJSONValue& element) {
    Array& array = *m_array;
    if (array.count == array.capacity) setArrayCapacity(array.capacity ? array.capacity * 2 : 1);
    ::new (&array.items[array.count]) lkJSONValue();
    array.items[array.count].takeFrom(element);
    ++array.count;
}

lkJSONObject* lkJSONValue::getObject() { return m_kind == LK_JSON_OBJECT ? m_object : nullptr; }
const lkJSONObject* lkJSONValue::getObject() const { return m_kind == LK_JSON_OBJECT ? m_object : nullptr; }

void lkJSONValue::setObject(const lkJSONObject& object) {
    // Copied first: the table may belong to this value's own tree.
    lkJSONObject* copy = new lkJSONObject(object);
    reset();
    m_object = copy;
    m_kind = LK_JSON_OBJECT;
}

void lkJSONValue::setUInt64(uint64_t value) {
    char digits[24];
    const int count = lkSnprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    lkString* text = makeText(digits, count > 0 ? static_cast<size_t>(count) : 0);
    reset();
    m_text = text;
    m_kind = LK_JSON_NUMBER;
}

const lkString* lkJSONValue::getText() const {
    return m_kind == LK_JSON_STRING || m_kind == LK_JSON_NUMBER || m_kind == LK_JSON_BOOLEAN ? m_text : nullptr;
}

uint32_t lkJSONValue::getCount() const { return m_kind == LK_JSON_ARRAY ? m_array->count : 0; }
uint32_t lkJSONValue::getCapacity() const { return m_kind == LK_JSON_ARRAY ? m_array->capacity : 0; }

const lkJSONValue* lkJSONValue::getElement(uint32_t index) const {
    return m_kind == LK_JSON_ARRAY && index < m_array->count ? &m_array->items[index] : nullptr;
}

// The lenient document parser. Nesting is bounded so that a hostile text
// cannot run the stack out.
class lkJSONParser {
public:
    static constexpr int kMaxNesting = 512;

    static bool parseValue(const char*& p, lkJSONValue& out, int nesting) {
        p = skipSpace(p);
        const char c = *p;
        if (isDigit(c) || c == '-') {
            const char* q = p;
            while (*q && std::strchr("+-.0123456789eE", *q)) ++q;
            out.m_text = makeText(p, static_cast<size_t>(q - p));
            out.m_kind = LK_JSON_NUMBER;
            p = q;
            return true;
        }
        if (c == '"') {
            const char* close = findStringClose(p);
            if (!*close) return fail("unclosed string", p);
            out.m_text = copyText(unescapedText(p + 1, static_cast<size_t>(close - p - 1)));
            out.m_kind = LK_JSON_STRING;
            p = close + 1;
            return true;
        }
        if (std::strncmp(p, "true", 4) == 0 || std::strncmp(p, "false", 5) == 0) {
            const size_t length = c == 't' ? 4 : 5;
            out.m_text = makeText(p, length);
            out.m_kind = LK_JSON_BOOLEAN;
            p += length;
            return true;
        }
        if (std::strncmp(p, "null", 4) == 0) {
            p += 4;
            return true;
        }
        if (c == '[' || c == '{') {
            if (nesting >= kMaxNesting) return fail("nested too deeply", p);
            return c == '[' ? parseArray(p, out, nesting + 1) : parseObject(p, out, nesting + 1);
        }
        return fail("no value", p);
    }

private:
    static bool fail(const char* what, const char* where) {
        lkLogMessage("lkJSONValue: %s at '%.16s'", what, where);
        return false;
    }

    static const char* skipSpaceAndCommas(const char* p) {
        while (isJSONSpace(*p) || *p == ',') ++p;
        return p;
    }

    static bool parseArray(const char*& p, lkJSONValue& out, int nesting) {
        lkJSONValue array(LK_JSON_ARRAY);
        ++p;
        for (;;) {
            p = skipSpaceAndCommas(p);
            if (*p == ']') break;
            if (!*p) return fail("unclosed array", p);
            lkJSONValue element;
            if (!parseValue(p, element, nesting)) return false;
            array.appendTaking(element);
        }
        ++p;
        out.takeFrom(array);
        return true;
    }

    static bool parseObject(const char*& p, lkJSONValue& out, int nesting) {
        lkJSONValue object(LK_JSON_OBJECT);
        ++p;
        for (;;) {
            p = skipSpaceAndCommas(p);
            if (*p == '}') break;
            if (*p != '"') return fail(*p ? "member without a name" : "unclosed object", p);
            const char* close = findStringClose(p);
            if (!*close) return fail("unclosed member name", p);
            const size_t written = static_cast<size_t>(close - p - 1);
            // A longer name is refused rather than cut, which could merge
            // two members into one.
            if (written > lkJSONValue::kMaxNameLength) return fail("member name too long", p);
            const lkString name = unescapedText(p + 1, written);
            p = skipSpace(close + 1);
            if (*p == ':') ++p;
            lkJSONValue value;
            if (!parseValue(p, value, nesting)) return false;
            object.m_object->add(name, value);
        }
        ++p;
        out.takeFrom(object);
        return true;
    }
};

bool lkJSONValue::parse(const char* text, const char** end) {
    lkJSONValue result;
    const char* p = text;
    if (!p || !lkJSONParser::parseValue(p, result, 0)) {
        reset();
        return false;
    }
    reset();
    takeFrom(result);
    if (end) *end = p;
    return true;
}

lkJSONObject::lkJSONObject() = default;

lkJSONObject::lkJSONObject(const lkJSONObject& other) {
    for (auto it = other.m_members.begin(); it != other.m_members.end(); ++it) m_members.insert(it.key(), it.value());
}

lkJSONObject& lkJSONObject::operator=(const lkJSONObject& other) {
    if (this == &other) return *this;
    // Copied first: other may be a table inside this one.
    const lkJSONObject copy(other);
    m_members.clear();
    for (auto it = copy.m_members.begin(); it != copy.m_members.end(); ++it) m_members.insert(it.key(), it.value());
    return *this;
}

lkJSONObject::~lkJSONObject() = default;

lkJSONValue& lkJSONObject::operator[](const lkString& name) {
    if (lkJSONValue* value = m_members.find(name)) return *value;
    m_members.insert(name, lkJSONValue());
    return *m_members.find(name);
}

const lkJSONValue* lkJSONObject::find(const lkString& name) const { return m_members.find(name); }

uint32_t lkJSONObject::getCount() const { return m_members.getCount(); }

bool lkJSONObject::add(const lkString& name, lkJSONValue& value) {
    if (m_members.find(name)) return false;
    m_members.insert(name, lkJSONValue());
    m_members.find(name)->takeFrom(value);
    return true;
}
