#include "core/xml/xml_parse.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool StartsWith(const char* p, const char* end, const char* text) {
    const size_t n = std::strlen(text);
    return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
}

// Past the first `text` at or after p; end when there is none.
const char* After(const char* p, const char* end, const char* text) {
    const size_t n = std::strlen(text);
    while (size_t(end - p) >= n) {
        const char* hit = static_cast<const char*>(std::memchr(p, text[0], size_t(end - p) - (n - 1)));
        if (!hit) break;
        if (std::memcmp(hit, text, n) == 0) return hit + n;
        p = hit + 1;
    }
    return end;
}

// Comments, character data, instructions and the document type, from their
// '<' to the byte after them (end when unterminated).
const char* SkipMarkup(const char* p, const char* end) {
    if (StartsWith(p, end, "<!--")) return After(p + 4, end, "-->");
    if (StartsWith(p, end, "<![CDATA[")) return After(p + 9, end, "]]>");
    if (StartsWith(p, end, "<?")) return After(p + 2, end, "?>");
    // The document type, with an internal subset in brackets.
    u32 brackets = 0;
    for (p += 2; p < end; ++p) {
        if (*p == '[') ++brackets;
        else if (*p == ']' && brackets) --brackets;
        else if (*p == '>' && !brackets) break;
    }
    return p < end ? p + 1 : end;
}

bool IsSpecial(char c) { return c == '<' || c == '>' || c == '"' || c == '\''; }

// One bit per byte of the n (at most 64) bytes at p that is '<', '>' or a quote.
u64 SpecialMask(const char* p, size_t n) {
#if defined(__SSE2__)
    if (n == 64) {
        const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
        const __m128i dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
        u64 mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, gt)),
                                             _mm_or_si128(_mm_cmpeq_epi8(b, dq), _mm_cmpeq_epi8(b, sq)));
            mask |= u64(u32(_mm_movemask_epi8(hit))) << (16 * i);
        }
        return mask;
    }
#endif
    u64 mask = 0;
    for (size_t i = 0; i < n; ++i)
        if (IsSpecial(p[i])) mask |= u64(1) << i;
    return mask;
}

// Element depth as the parser will meet it: comments, character data,
// instructions, the document type and quoted attribute values open none.
// Unterminated markup stops the count; the parser then reports it.
// The bytes that matter are found 64 at a time and visited bit by bit: texts
// and tags are a few bytes long, where a search call per item costs more than
// the search.
bool DepthWithinLimit(const char* p, const char* end) {
    u32 depth = 0;
    bool inTag = false, closing = false;
    while (p < end) {
        const size_t n = size_t(end - p) < 64 ? size_t(end - p) : 64;
        const char* chunk = p;
        p += n;
        for (u64 mask = SpecialMask(chunk, n); mask; mask &= mask - 1) {
            const char* at = chunk + __builtin_ctzll(mask);
            const char c = *at;
            if (!inTag) {
                if (c != '<') continue;  // '>' and quotes in text mean nothing
                const char kind = end - at > 1 ? at[1] : '\0';
                if (kind == '!' || kind == '?') {
                    p = SkipMarkup(at, end);
                    break;
                }
                inTag = true;
                closing = kind == '/';
                if (closing && depth) --depth;
            } else if (c == '>') {
                // at[-1] is the tag's own '<' at the least.
                if (!closing && at[-1] != '/' && ++depth > Xml::kMaxElementDepth) return false;
                inTag = false;
            } else if ((c == '"' || c == '\'') && !closing) {
                // A quoted value runs to the same quote; '>' inside it ends nothing.
                const void* close = std::memchr(at + 1, c, size_t(end - at - 1));
                if (!close) return true;
                p = static_cast<const char*>(close) + 1;
                break;
            }
        }
    }
    return true;
}

}  // namespace

void Xml::Parse(XmlDocument& doc, char* text) {
    if (!DepthWithinLimit(text, text + std::strlen(text)))
        throw rapidxml::parse_error("elements nested too deep", text);
    doc.parse<0>(text);
}
