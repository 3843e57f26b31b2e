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
    for (; size_t(end - p) >= n; ++p)
        if (std::memcmp(p, text, n) == 0) return p + n;
    return end;
}

// Element depth as the parser will meet it: comments, character data,
// instructions, the document type and quoted attribute values open none.
// Unterminated markup stops the count; the parser then reports it.
bool DepthWithinLimit(const char* p, const char* end) {
    u32 depth = 0;
    while (p < end) {
        if (*p != '<') {
            ++p;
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
            char quote = 0;
            const char* q = p + 1;
            for (; q < end; ++q) {
                if (quote) {
                    if (*q == quote) quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            if (q == end) return true;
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
