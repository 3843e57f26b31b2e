#include "core/xml/xml_parse.h"

#include <cstring>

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

// Element depth as the parser will meet it: comments, character data,
// instructions, the document type and quoted attribute values open none.
// Unterminated markup stops the count; the parser then reports it.
bool DepthWithinLimit(const char* p, const char* end) {
    u32 depth = 0;
    while (p < end) {
        if (*p != '<') {
            // Text between markup is skipped whole.
            const void* next = std::memchr(p, '<', size_t(end - p));
            p = next ? static_cast<const char*>(next) : end;
            continue;
        }
        if (StartsWith(p, end, "<!--")) {
            p = After(p + 4, end, "-->");
        } else if (StartsWith(p, end, "<![CDATA[")) {
            p = After(p + 9, end, "]]>");
        } else if (StartsWith(p, end, "<?")) {
            p = After(p + 2, end, "?>");
        } else if (StartsWith(p, end, "<!")) {
            // The document type, with an internal subset in brackets.
            u32 brackets = 0;
            for (p += 2; p < end; ++p) {
                if (*p == '[') ++brackets;
                else if (*p == ']' && brackets) --brackets;
                else if (*p == '>' && !brackets) break;
            }
            if (p < end) ++p;
        } else if (StartsWith(p, end, "</")) {
            if (depth) --depth;
            p = After(p + 2, end, ">");
        } else {
            // The tag ends at the first '>' outside quotes.
            const char* q = p + 1;
            for (;;) {
                const char* gt = static_cast<const char*>(std::memchr(q, '>', size_t(end - q)));
                if (!gt) return true;
                const char* dq = static_cast<const char*>(std::memchr(q, '"', size_t(gt - q)));
                const char* sq = static_cast<const char*>(std::memchr(q, '\'', size_t((dq ? dq : gt) - q)));
                const char* open = sq ? sq : dq;
                if (!open) {
                    q = gt;
                    break;
                }
                const char* close = static_cast<const char*>(std::memchr(open + 1, *open, size_t(end - open - 1)));
                if (!close) return true;
                q = close + 1;
            }
            if (q[-1] != '/' && ++depth > Xml::kMaxElementDepth) return false;
            p = q + 1;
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
