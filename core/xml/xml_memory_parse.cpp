/*
 * Turns a text buffer into a document tree, and a parse error into a 0 with no half-built tree
 * left.
 */
#include "core/xml/xml_memory_parse.h"

#include "core/xml/xml_parse.h"

#include <cstring>

u32 ParseXmlFromMemory(XmlDocument& document, char* text, u32 size) {
    document.clear();
    if (!text)
        return 0;
    char* source = text;
    if (size > 0) {
        // Widened first, so the largest u32 size cannot wrap to zero.
        source = document.allocate_string(nullptr, size_t(size) + 1);
        std::memcpy(source, text, size);
        source[size] = '\0';
    }
    try {
        Xml::Parse(document, source);
    } catch (const rapidxml::parse_error&) {
        document.clear();
        return 0;
    }
    return 1;
}
